#include "core/settings/UpdateCheck.h"

namespace tamsel::settings {

text::Text CurrentVersionOf(std::string_view title) {
    return text::TextAfterLast(title, "V");
}

platform::Message UpdateWarning(std::string_view contactEmail) {
    platform::Message message;
    message.text =
        "\xD7\xA2\xD2\xE2\xA3\xBA\xD3\xC9\xD3\xDA\xD4\xF6\xBC\xD3\xB1\xB8\xD7\xA2\xB9\xA6\xC4\xDC"
        "\xA3\xAC\xB1\xBE\xB4\xCE\xB8\xFC\xD0\xC2\xBD\xAB\xBB\xE1\xB8\xB2\xB8\xC7\xD4\xAD\xD3\xD0"
        "\xCA\xFD\xBE\xDD\xBF\xE2\xA3\xAC\xC7\xEB\xC4\xFA\xBD\xF7\xC9\xF7\xB2\xD9\xD7\xF7\xA3\xA1"
        "\xC8\xE7\xD3\xD0\xD2\xC9\xCE\xCA\xC1\xAA\xCF\xB5\xD3\xCA\xCF\xE4\xA3\xBA[";
    message.text.append(contactEmail);
    message.text += "]";
    message.title = kUpdateWarningTitle;
    message.buttons = platform::MessageButtons::YesNo;
    return message;
}

text::Text UpdateQuestion(std::string_view latestVersion) {
    text::Text question = "\xB7\xA2\xCF\xD6\xD0\xC2\xB0\xE6\xB1\xBE[V";
    question.append(latestVersion);
    question += "]\xCA\xC7\xB7\xF1\xC1\xA2\xBC\xB4\xB8\xFC\xD0\xC2\xA3\xBF";
    return question;
}

UpdateOutcome UpdateCheck(std::string_view currentVersion, std::string_view latestVersion,
                          std::string_view contactEmail, const UpdateSteps& steps) {
    if (!NeedsUpdate(currentVersion, latestVersion)) {
        return UpdateOutcome::UpToDate;
    }
    const auto answer = steps.ask(UpdateWarning(contactEmail));
    if (!answer) {
        return UpdateOutcome::Abandoned;
    }
    if (*answer != platform::MessageResult::Yes) {
        steps.endProgram(0);
        return UpdateOutcome::Declined;
    }
    steps.resetHistory();
    const auto confirmed = steps.confirmUpdate(UpdateQuestion(latestVersion));
    if (!confirmed) {
        return UpdateOutcome::Abandoned;
    }
    if (!*confirmed) {
        steps.endProgram(0);
        return UpdateOutcome::Cancelled;
    }
    steps.startUpdater();
    steps.endProgram(0);
    return UpdateOutcome::UpdaterStarted;
}

}  // namespace tamsel::settings

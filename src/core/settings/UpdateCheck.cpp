/*
 * Builds the GBK message texts of the update check and runs its decision flow. UpdateCheck
 * compares the versions, then calls the injected UpdateSteps in a fixed order: ask, and on Yes
 * resetHistory, confirmUpdate, startUpdater and endProgram. An empty optional answer returns
 * Abandoned before any later step runs. Each outcome that ends the program calls endProgram(0)
 * before it returns.
 */
#include "core/settings/UpdateCheck.h"

namespace tamsel::settings {

// A title with several V letters gives the text after the last one. A title without V gives empty
// text, which NeedsUpdate treats as differing from any non-empty latest version.
text::Text CurrentVersionOf(std::string_view title) {
    return text::TextAfterLast(title, "V");
}

// The contact address is appended as raw bytes between the fixed text and the closing bracket,
// with no conversion.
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

// The V is part of the fixed prefix: latestVersion 1.3 shows as [V1.3], and a value that already
// starts with V would show VV.
text::Text UpdateQuestion(std::string_view latestVersion) {
    text::Text question = "\xB7\xA2\xCF\xD6\xD0\xC2\xB0\xE6\xB1\xBE[V";
    question.append(latestVersion);
    question += "]\xCA\xC7\xB7\xF1\xC1\xA2\xBC\xB4\xB8\xFC\xD0\xC2\xA3\xBF";
    return question;
}

// Unlike UpdateWarning, this box offers OK only and sets an information icon.
platform::Message PackagedUpdateWarning(std::string_view latestVersion) {
    platform::Message message;
    message.text = "\xB7\xA2\xCF\xD6\xD0\xC2\xB0\xE6\xB1\xBE[V";
    message.text.append(latestVersion);
    message.text +=
        "]\xA1\xA3\xB1\xBE\xB3\xCC\xD0\xF2\xD3\xC9\xCF\xB5\xCD\xB3\xB5\xC4\xC8\xED\xBC\xFE\xB0\xFC"
        "\xB9\xDC\xC0\xED\xC6\xF7\xB0\xB2\xD7\xB0\xA3\xAC\xC7\xEB\xCD\xA8\xB9\xFD\xC8\xED\xBC\xFE"
        "\xB0\xFC\xB9\xDC\xC0\xED\xC6\xF7\xB8\xFC\xD0\xC2\xA3\xBB\xC4\xFA\xB5\xC4\xC0\xFA\xCA\xB7"
        "\xBC\xC7\xC2\xBC\xB1\xA3\xB3\xD6\xB2\xBB\xB1\xE4\xA1\xA3";
    message.title = kUpdateWarningTitle;
    message.buttons = platform::MessageButtons::Ok;
    message.icon = platform::MessageIcon::Information;
    return message;
}

UpdateOutcome UpdateCheck(std::string_view currentVersion, std::string_view latestVersion,
                          std::string_view contactEmail, const UpdateSteps& steps,
                          UpdateRoute route) {
    if (!NeedsUpdate(currentVersion, latestVersion)) {
        return UpdateOutcome::UpToDate;
    }
    // On this route the value of the answer is never looked at. Any answer, even closing the box,
    // gives LeftToPackages, and only an empty optional gives Abandoned. endProgram is never called
    // here.
    if (route == UpdateRoute::PackageManager) {
        // The program's folder belongs to the package manager: no reset, no updater, and the
        // program goes on with the history as it is.
        return steps.ask(PackagedUpdateWarning(latestVersion)) ? UpdateOutcome::LeftToPackages
                                                               : UpdateOutcome::Abandoned;
    }
    const auto answer = steps.ask(UpdateWarning(contactEmail));
    if (!answer) {
        return UpdateOutcome::Abandoned;
    }
    // Any result other than Yes ends the program with code 0 and nothing is reset.
    if (*answer != platform::MessageResult::Yes) {
        steps.endProgram(0);
        return UpdateOutcome::Declined;
    }
    // The history is reset before the Update window opens. Cancelling there, or an unanswered
    // window, still leaves the reset history in place.
    steps.resetHistory();
    const auto confirmed = steps.confirmUpdate(UpdateQuestion(latestVersion));
    if (!confirmed) {
        return UpdateOutcome::Abandoned;
    }
    if (!*confirmed) {
        steps.endProgram(0);
        return UpdateOutcome::Cancelled;
    }
    // startUpdater reports nothing, so UpdaterStarted means only that it was called. The program
    // ends right after it in every case.
    steps.startUpdater();
    steps.endProgram(0);
    return UpdateOutcome::UpdaterStarted;
}

}  // namespace tamsel::settings

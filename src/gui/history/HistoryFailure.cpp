#include "gui/history/HistoryFailure.h"

#include "core/history/store/HistoryStore.h"
#include "core/text/CodePage.h"

namespace tamsel::gui {
namespace {

// "历史记录保存失败，请检查程序目录是否可写、磁盘是否已满："
constexpr std::string_view kHistoryNotSaved =
    "\xC0\xFA\xCA\xB7\xBC\xC7\xC2\xBC\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xBC\xEC"
    "\xB2\xE9\xB3\xCC\xD0\xF2\xC4\xBF\xC2\xBC\xCA\xC7\xB7\xF1\xBF\xC9\xD0\xB4\xA1\xA2\xB4\xC5"
    "\xC5\xCC\xCA\xC7\xB7\xF1\xD2\xD1\xC2\xFA\xA3\xBA";

}  // namespace

text::Text HistoryNotSavedText(const std::filesystem::path& folder) {
    // Paths are UTF-8 bytes here; a character GBK lacks shows as "?".
    return text::Text(kHistoryNotSaved) + "\n" + text::Utf8ToGbk(folder.string());
}

std::optional<platform::Message> HistoryFailureMessage(const history::HistoryStore& store,
                                                       const history::Status& status) {
    if (status.ok()) {
        return std::nullopt;
    }
    platform::Message message;
    message.text = HistoryNotSavedText(store.TablePath().parent_path());
    message.icon = platform::MessageIcon::Warning;
    return message;
}

bool TellHistoryFailure(platform::MessageBoxes& boxes, const history::HistoryStore& store,
                        const history::Status& status) {
    const std::optional<platform::Message> message = HistoryFailureMessage(store, status);
    if (!message) {
        return false;
    }
    boxes.Show(*message);
    return true;
}

}  // namespace tamsel::gui

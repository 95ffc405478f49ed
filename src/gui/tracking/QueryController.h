#pragma once
// The tracking query of the main window: a click on 按钮_查询 (or Enter in 编辑框_快递单号)
// checks the input, fetches the trace of the number from the tracking service, shows its lines
// in 超级列表框_内容 and keeps them in the history. The decisions are core's (QueryRequest.h,
// ParcelQuery.h); this reads the controls, calls core and writes the controls.

#include <QObject>
#include <vector>

#include "core/text/GbkText.h"
#include "core/tracking/QueryReply.h"
#include "core/tracking/QueryRequest.h"
#include "core/web/CookieJar.h"

namespace tamsel::history {
class HistoryStore;
}
namespace tamsel::platform {
class MessageBoxes;
}

namespace tamsel::gui {

class HistoryListController;
class MainForm;

struct QueryServices {
    platform::MessageBoxes& messageBoxes;
    platform::EventLoop& eventLoop;
    history::HistoryStore& historyStore;
    // The program's cookie jar.
    web::CookieJar& cookies;
    // The remote configuration's items, as the window holds them; item 2 is the query base.
    const std::vector<text::Text>& remoteConfig;
};

class QueryController final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kDefaultTimeoutSeconds = 60;

    QueryController(QueryServices services, MainForm& form, HistoryListController& history,
                    QObject* parent);

    // The click handler of 按钮_查询. The button stays disabled from the moment the fetch is
    // prepared until the query ends, whichever way it ends; while the fetch waits, the
    // window's events keep running.
    void RunQuery();

    // How long a query waits for the service; tests shorten it.
    void SetFetchTimeout(int seconds) { timeoutSeconds_ = seconds; }

    // The reply of the last query that reached the fetch (GBK), and its company code.
    const text::Text& LastReply() const { return lastReply_; }
    const text::Text& CompanyCode() const { return companyCode_; }

  private:
    text::Text QueryBase() const;
    void ShowTrace(const std::vector<tracking::TraceLine>& lines);
    // Updates the number's record, or adds one with the default remark and its provisional
    // list entry: what the query says the history keeps (ParcelQuery::payload).
    void StoreTrace(const tracking::HistoryPayload& payload);

    QueryServices services_;
    MainForm& form_;
    HistoryListController& history_;
    tracking::RandomDigitSource digits_;
    int timeoutSeconds_ = kDefaultTimeoutSeconds;
    bool running_ = false;
    text::Text lastReply_;
    text::Text companyCode_;
};

}  // namespace tamsel::gui

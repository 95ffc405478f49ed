#pragma once
// The main window over four stored records, with the user's ways into its history list: a
// click, a double-click, and the check boxes.

#include <QListWidget>
#include <QTest>
#include <vector>

#include "MainWindowFixture.h"
#include "support/Gbk.h"

namespace tamsel::test {

class HistoryListFixture : public MainWindowFixture {
  public:
    // Four records; the first with a three-line trace signed for, the third with a remark.
    void StoreFour() {
        StoreRecord("1001", G("顺丰"),
                    G("2024-03-01 09:12\r\n2024-03-01 18:40\r\n2024-03-02 10:05\r\n"),
                    G("已收取快件\r\n到达广州\r\n已签收,签收人是：前台\r\n"));
        StoreRecord("1002", G("圆通"));
        StoreRecord("1003", G("韵达"), G("2024-03-03 14:20\r\n"), G("已揽收\r\n"), G("给妈妈"));
        StoreRecord("1004", G("中通"));
    }

    void Select(int row) {
        QListWidget* list = Form().historyList;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }

    void DoubleClick(int row) {
        QListWidget* list = Form().historyList;
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    std::vector<Qt::CheckState> Checks() {
        std::vector<Qt::CheckState> states;
        for (int i = 0; i < Form().historyList->count(); ++i) {
            states.push_back(Form().historyList->item(i)->checkState());
        }
        return states;
    }
};

}  // namespace tamsel::test

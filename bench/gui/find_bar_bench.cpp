// A keystroke in the history list's find bar over 10,000 entries (40-line traces), as the user
// waits for it: the typed text searched through the index, the list showing only the entries
// found (the others hidden, not removed), laid out and painted again. Beside it, the way that
// was not taken: filling the list anew with only the entries found.
//
//   Hide/<i>/1    from the whole list to the entries that hold the typed text i of kTyped
//   Hide/<i>/0    the same with Qt's own delegate, which measures every entry's text again at
//                 every layout (the list's HistoryEntryDelegate measures each text once)
//   Refill/<i>    the same as Hide/<i>/1, the list emptied and filled with the entries found
//   Typing/Hide   typing kTypedOut key by key, then clearing the box: one keystroke per
//                 iteration, each from what the one before left
// The counter "shown" is the number of entries shown afterwards.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QWidget>
#include <vector>

#include "HistoryListData.h"
#include "core/find/HistoryFindIndex.h"
#include "gui/app/HistoryEntryDelegate.h"
#include "gui/app/HistoryListRows.h"
#include "gui/common/QtText.h"

namespace {

using namespace tamsel;

constexpr int kRecords = 10000;
constexpr int kTraceLines = 40;

struct Typed {
    const char16_t* text;
    const char* label;
};
constexpr Typed kTyped[] = {
    {u"s", "one letter, in most records"},
    {u"sf", "pinyin initials"},
    {u"2688", "digits of numbers, few found"},
    {u"广州", "a place in nearly every trace"},
    {u"xyz", "nothing found"},
};
constexpr const char16_t* kTypedOut = u"SF10000012";

// The history list at its size in the window, shown, with every entry of the load.
class ListWindow {
  public:
    explicit ListWindow(bool measureOnce = true)
        : list_(Load()), index_(find::HistoryFindIndex::Of(Load())) {
        list.setParent(&window);
        list.setGeometry(2, 159, 163, 202);
        if (measureOnce) {
            new gui::HistoryEntryDelegate(list);  // as the window's list measures its entries
        }
        for (std::size_t i = 0; i < list_.entries.size(); ++i) {
            AddEntry(i);
        }
        window.resize(736, 547);
        window.show();
        QCoreApplication::processEvents();
    }

    static const history::ListResult& Load() {
        static const history::ListResult list = bench::MakeHistoryList(kRecords, kTraceLines);
        return list;
    }

    void AddEntry(std::size_t i) {
        auto* item = new QListWidgetItem(gui::ToQString(list_.entries[i]), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }

    // What the window does for a keystroke, up to the painted list.
    void Hide(const QString& typed) {
        gui::ShowOnlyRows(list, index_.Matches(gui::ToGbk(typed)));
        Settle();
    }
    void Refill(const QString& typed) {
        const std::vector<bool> found = index_.Matches(gui::ToGbk(typed));
        list.clear();
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (found[i]) {
                AddEntry(i);
            }
        }
        Settle();
    }
    void Settle() {
        list.doItemsLayout();
        QCoreApplication::processEvents();
    }

    int Shown() const {
        int shown = 0;
        for (int i = 0; i < list.count(); ++i) {
            shown += list.isRowHidden(i) ? 0 : 1;
        }
        return shown;
    }

    QWidget window;
    QListWidget list;

  private:
    const history::ListResult& list_;
    find::HistoryFindIndex index_;
};

void Hide(benchmark::State& state) {
    const Typed& typed = kTyped[state.range(0)];
    ListWindow w(state.range(1) != 0);
    const QString text = QString::fromUtf16(typed.text);
    for (auto _ : state) {
        w.Hide(text);
        state.PauseTiming();
        w.Hide(QString());
        state.ResumeTiming();
    }
    w.Hide(text);
    state.SetLabel(typed.label);
    state.counters["shown"] = w.Shown();
}

void Refill(benchmark::State& state) {
    const Typed& typed = kTyped[state.range(0)];
    ListWindow w;
    const QString text = QString::fromUtf16(typed.text);
    for (auto _ : state) {
        w.Refill(text);
        state.PauseTiming();
        w.Refill(QString());
        state.ResumeTiming();
    }
    w.Refill(text);
    state.SetLabel(typed.label);
    state.counters["shown"] = w.list.count();
}

void TypingHide(benchmark::State& state) {
    ListWindow w;
    const QString out = QString::fromUtf16(kTypedOut);
    qsizetype typed = 0;
    for (auto _ : state) {
        typed = (typed + 1) % (out.size() + 1);  // ... 9, 10, then 0: the box cleared
        w.Hide(out.left(typed));
    }
}

constexpr int kTypedCount = int(std::size(kTyped));

BENCHMARK(Hide)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kTypedCount - 1, 1), {1, 0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Refill)->DenseRange(0, kTypedCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(TypingHide)->Name("Typing/Hide")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

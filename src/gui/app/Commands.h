#pragma once
// The commands of the main window's menus, toolbar and tray menu. The toolbar reports the
// 0-based index of the pressed button, separators included; ToolbarCommandOf maps it.

namespace tamsel::gui {

enum class Command {
    Nothing,           // separators, "打开(&O)"
    AddNumber,         // "添加单号"
    DeleteChecked,     // "删除选中"
    CheckAll,          // "全选"
    UncheckAll,        // "全不选"
    AdvancedSettings,  // "高级设置": only a message
    ShortcutSettings,  // "常用设置", menu "常用配置(&C)"
    Feedback,          // "留言反馈", menu "意见反馈(&B)"
    About,             // "关于程序", menus "关于程序(&A)" and "关于(&A)"
    Exit,              // "退出系统", menus "退出(&E)"
    ShowWindow,        // tray menu "显示(&X)"
    ExportHistory,     // menu "导出历史记录…"
    ImportHistory,     // menu "导入历史记录…"
    Find,              // menu "查找(&F)", Ctrl+F: the history list's find bar
};

inline constexpr int kToolbarButtonCount = 14;

// The toolbar's command at `index`; Nothing for separators and indexes out of range.
Command ToolbarCommandOf(int index);

// True for the toolbar's separator indexes (0, 5, 8, 11, 13).
bool IsToolbarSeparator(int index);

}  // namespace tamsel::gui

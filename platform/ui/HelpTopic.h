#pragma once
// The program's help: topic pages in the program folder's Help/ folder,
// one HTML file per topic, opened in the desktop's browser.

#include <QString>

class QWidget;

namespace vm {

// The file of a topic ("Input" -> <program folder>/Help/Input.html).
QString HelpTopicPath(const QString& topic);

// What is said when the desktop has no program to open the page `path`
// with: the page, so it can be opened by hand, and what to install.
QString HelpNotOpenedText(const QString& path);

// Opens the topic; when its page is missing, says "帮助文件不存在！" (title
// "提示") instead, and HelpNotOpenedText when the desktop cannot open it.
// True when the page was handed to the desktop.
bool ShowHelpTopic(const QString& topic, QWidget* parent = nullptr);

}  // namespace vm

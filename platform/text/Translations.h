#pragma once
// Qt's own texts (message-box buttons, standard dialogs, edit menus) in
// Chinese, from the Qt translations installed with the system.

namespace vm {

// Loads and installs Qt's Simplified Chinese translations once. Returns
// false when they are not installed (Qt's English texts then stay).
bool InstallQtChineseTranslations();

// Makes Simplified Chinese (China) the default locale of every widget made
// afterwards: calendars' day and month names, Qt's own widgets. Dates the
// program writes keep their fixed "yyyy-MM-dd" form.
void UseChineseLocale();

}  // namespace vm

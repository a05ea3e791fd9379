#pragma once

namespace ui {

// Qt's own texts (the file dialogs, standard buttons, context menus) in Japanese,
// as the programs speak it, when Qt's translations are installed. Call once the
// application exists; later calls do nothing.
void InstallQtTranslations();

} // namespace ui

// The wiring of the window's widgets to its properties and callbacks, one
// function per widget family, called once from MainWindow::bind_tree.
#pragma once

namespace larkspur::ui {

class MainWindow;
struct MainWindowItems;

// The window that holds the tree (the holder of its inline part).
MainWindow& main_window_of(MainWindowItems& items);

void bind_selectors(MainWindow& window);
void bind_switches(MainWindow& window);
void bind_displays(MainWindow& window);
void bind_preset_menu(MainWindow& window);

} // namespace larkspur::ui

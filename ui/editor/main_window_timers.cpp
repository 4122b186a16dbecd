// The window's two timers: their settings, their triggered handlers and
// update_timers, which the four timer watchers run.
#include "platform/fatal.h"
#include "ui/editor/main_window_link.h"

namespace larkspur::ui {

MainWindowStrong window_or_stop(const MainWindowWeak& link, WindowLinkUse use) {
    MainWindowStrong w = link.lock();
    if (!w) {
        fatal(use == WindowLinkUse::callback ? "callback invoked on a dropped component"
                                             : "binding evaluated on dropped component");
    }
    return w;
}

void MainWindow::bind_timers() {
    status_timer.interval_ms.set(kStatusRefreshMs);
    automation_timer.interval_ms.set(kAutomationRefreshMs);
    // The handlers hold a weak link only: the timers never keep the window,
    // and a tick that finds it gone does nothing.
    MainWindowWeak weak = weak_from_this();
    status_timer.triggered.set_handler([weak] {
        if (MainWindowStrong w = weak.lock()) w->on_status_timer();
    });
    automation_timer.triggered.set_handler([weak] {
        if (MainWindowStrong w = weak.lock()) w->on_automation_timer();
    });
}

void MainWindow::on_status_timer() {
    refresh_status();
}
void MainWindow::on_automation_timer() {
    refresh_automation();
}

void MainWindow::update_timers() {
    if (!self) fatal("update_timers: the window's self link is not set (absent value)");
    status_timer.update();
    automation_timer.update();
}

void MainWindow::on_timer_settings_changed() {
    update_timers();
}

} // namespace larkspur::ui

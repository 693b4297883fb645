#pragma once

#include <QWidget>
#include <cstdint>

namespace zarvik::toolkit {

// How an unload was started, as QueryUnload is told.
enum UnloadMode : std::uint8_t {
    FromControlMenu = 0,  // the user closed the window from its title bar
    FromCode = 1,         // the form's own code called Unload
};

enum class StartUpPosition : std::uint8_t { WindowsDefault, CenterOwner };

// A window with the life cycle the program's windows are written against: Load once, public
// methods callable between loading and showing, Show modeless or modal (a modal Show returns
// when the form has unloaded), QueryUnload with the unload mode, then Unload. A form object is
// made afresh for every showing. Unloading stops the form's interval timers.
//
// Every form has a fixed dialog border with a title bar and a close box (under Wayland only
// where the compositor draws title bars; see leaveTitleBarsToTheCompositor), no minimise or
// maximise box, and no entry in the taskbar (on X11; see keepOutOfTaskbar). The keyboard focus
// shows from the moment a form is shown, not only once the user has pressed Tab. Assistive
// tools see a form as a frame, or as a dialog when it has an owner or is shown modally, with the
// modal state while it is.
class Form : public QWidget {
    Q_OBJECT
public:
    // owner: the window a dialog belongs to (it stays on top of it and is centred on it when
    // asked); nullptr for the main window.
    explicit Form(QWidget* owner = nullptr);

    // Runs the Load event unless the form is loaded already.
    void Load();
    bool IsLoaded() const { return loaded_; }

    // Loads the form if needed and shows it. Modal: returns once the form has unloaded.
    void Show(bool modal = false);

    // Unloads the form from code (unload mode FromCode), unless QueryUnload or Unload cancels.
    void Unload();

signals:
    void Unloaded();

protected:
    void setClientSizeTwips(int width, int height);
    void setStartUpPosition(StartUpPosition position) { startUpPosition_ = position; }

    virtual void Form_Load() {}
    virtual void Form_QueryUnload(bool& cancel, int unloadMode) {
        Q_UNUSED(cancel);
        Q_UNUSED(unloadMode);
    }
    virtual void Form_Unload(bool& cancel) { Q_UNUSED(cancel); }

    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void centreOnOwner();
    bool runUnloadEvents(int unloadMode);
    void finishUnload();

    bool loaded_ = false;
    bool closingFromCode_ = false;
    StartUpPosition startUpPosition_ = StartUpPosition::WindowsDefault;
};

}  // namespace zarvik::toolkit

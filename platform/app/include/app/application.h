#pragma once
/// Application services: quitting, opening a web address, the data folders, and the
/// background/foreground notifications a phone gives.
///
/// These are documented engine services (free functions over one process-wide state), set up by
/// the executable before the first frame.

#include <functional>
#include <string>

namespace ironpaw::Application {

/// Asks the main loop to stop after the current frame.
void Quit();
bool IsQuitRequested();
/// Clears a quit request (tests, a new run in the same process).
void ResetQuit();

/// Hands an `http://` or `https://` address to the desktop's opener (`xdg-open`), without a shell.
/// Any other address, or one with control characters, is refused with a warning. Returns whether
/// the opener was started. In headless runs nothing is started; the address is only logged.
bool OpenURL(const std::string& url);
/// True for addresses `OpenURL` accepts.
bool IsOpenableUrl(const std::string& url);

/// Folder of the save file: `--data-dir`, else `$XDG_DATA_HOME/ironpaw` or `~/.local/share/ironpaw`.
const std::string& PersistentDataPath();
/// Folder of the preference store: `--data-dir`, else `$XDG_CONFIG_HOME/ironpaw` or `~/.config/ironpaw`.
const std::string& ConfigPath();
/// Uses `dir` for both (created when missing).
void SetDataFolder(const std::string& dir);

bool IsHeadless();
void SetHeadless(bool headless);

/// Called when the application goes to the background (the window is minimised or hidden) and
/// when it is about to quit: the preference store writes itself here.
int AddBackgroundListener(std::function<void()> listener);
void RemoveBackgroundListener(int id);
void NotifyBackground();

}  // namespace ironpaw::Application

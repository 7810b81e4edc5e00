// The application's window: the host's main window that the shared forms hide while they show a
// form in its place (the maximise host of the flat page control). The host names it; until it
// does there is none, and nothing is hidden. Use it on the UI thread.
#pragma once

class QWidget;

QWidget* KxApplicationWindow();
// Names the window (null: none) and returns the one before; a destroyed window counts as none.
QWidget* SetKxApplicationWindow(QWidget* window);

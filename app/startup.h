#pragma once

class QTranslator;

// The program: prepares Qt, loads the settings and the translation of the stored language,
// shows the main window and runs the event loop; answers the loop's result. The arguments go
// to Qt unchanged; the program has no options of its own.
int runVlStation(int &argc, char **argv);

// Qt's plug-ins are looked for in Qt's own folders and in "Plugins" beside the executable
// when that folder exists, never relative to the working folder. Needs the application
// object.
void setPluginFolders();

// Loads the program's translation of language (1 English; 0 Russian, the source language,
// has none) and Qt's own translation of it into the two translators and installs those that
// loaded. A missing translation is no failure: its texts stay as they are.
void installTranslations(int language, QTranslator &program, QTranslator &qt);

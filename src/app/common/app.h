// Process-wide set-up of the application object, shared by the program's
// entry and the window tests.
#pragma once

class QApplication;

// Names the application "Marvetta" (the caption of the standard error box)
// and registers the Tahoma face when the system ships one.
void SetUpApplication(QApplication& app);

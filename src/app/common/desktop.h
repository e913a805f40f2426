// The desktop's handlers for what the program hands on: a web address to
// the user's browser, a local file to its default viewer.
#pragma once

#include <QString>

// Opens a web address in the user's browser. False when nothing could take
// it (no browser, no desktop handler); callers that ask for a page in
// passing ignore that.
bool OpenWebAddress(const QString& address);

// Opens a local file with the desktop's default handler for its type (a
// text viewer for the license); failures are not reported.
void OpenLocalFile(const QString& path);

// Process-wide facts about the running program, set once at start-up while
// the main window is created and never changed afterwards. The update-check
// thread reads them, which is safe because they are set before it starts.
#pragma once

#include <QString>

extern QString AppProductName;  // the version block's ProductName
extern QString AppCaption;      // CompanyName + " - " + ProductName
extern QString AppVersion;      // "major.minor" of the fixed file version

// The publisher's web site: built in, overridden by the environment
// variable MARVETTA_PUBLISHER_HOST (tests and self-hosting).
QString PublisherHost();
QString PublisherSiteAddress();  // "http://" + PublisherHost()

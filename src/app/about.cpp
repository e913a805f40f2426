/*
 * Titles the About dialog from AppProductName, which must be set before construction.
 */
#include "app/about.h"

#include "app/appglobals.h"

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About ") + AppProductName);
}

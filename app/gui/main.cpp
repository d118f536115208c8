// The link extractor: one dialog; closing it ends the program. It takes no
// command line: Qt gets only the program's name, so no argument changes what
// the dialog does.
#include <QApplication>

#include "app/gui/umain.h"

int main() {
  char name[] = "linkgrab";
  char* qtArgv[] = {name, nullptr};
  int qtArgc = 1;
  QApplication application(qtArgc, qtArgv);
  TForm1 Form1;
  Form1.show();
  return QApplication::exec();
}

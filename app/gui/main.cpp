// The link extractor: one dialog; closing it ends the program.
#include <QApplication>

#include "app/gui/Automation.h"
#include "app/gui/umain.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  TForm1 Form1;
  Form1.show();
  StartAutomationIfRequested(Form1);
  return QApplication::exec();
}

// Test main: the dialog tests need one QApplication for the whole run, on
// the offscreen platform unless the environment chooses another one.
#include <gtest/gtest.h>

#ifdef LINKGRAB_GUI
#include <QApplication>
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
#ifdef LINKGRAB_GUI
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
#endif
  return RUN_ALL_TESTS();
}

// A test-only program: the dialog's form in a real window, driven from
// inside. It types the URL found in the file "url" of the work folder named
// on its command line into the URL field, clicks GET, writes the memo's text
// to "memo.txt", saves a screenshot of the window as "linkgrab.png" and
// closes the dialog. The shipped dialog has no such hook.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "app/gui/umain.h"

namespace {

constexpr int PollMs = 20;
constexpr int GiveUpMs = 20000;

QByteArray ReadFile(const QString& APath) {
  QFile file(APath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().trimmed();
}

void WriteFile(const QString& APath, const QByteArray& AData) {
  QFile file(APath);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(AData);
}

// Key presses and releases as the keyboard would send them, one character
// at a time, so the field sees what a user's typing produces.
void TypeText(QWidget* AWidget, const QString& AText) {
  for (const QChar c : AText) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(AWidget, &press);
    QApplication::sendEvent(AWidget, &release);
  }
}

void ClickLeft(QWidget* AWidget) {
  const QPointF local = QRectF(AWidget->rect()).center();
  const QPointF global = AWidget->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(AWidget, &press);
  QApplication::sendEvent(AWidget, &release);
}

// The window's pixels as the display shows them; the widget's own rendering
// where the platform cannot read the screen back.
QPixmap Screenshot(TForm1& AForm) {
  if (QScreen* screen = AForm.screen()) {
    QPixmap shot = screen->grabWindow(AForm.winId());
    if (!shot.isNull()) return shot;
  }
  return AForm.grab();
}

class Automation {
 public:
  Automation(TForm1& AForm, QString AFolder) : FForm(AForm), FFolder(std::move(AFolder)) {}

  void WaitForWindow(int AWaitedMs) {
    QWindow* window = FForm.windowHandle();
    if (window != nullptr && window->isExposed()) {
      // One more turn of the loop so that the first paint is on screen.
      QTimer::singleShot(PollMs, &FForm, [this] { Run(); });
      return;
    }
    if (AWaitedMs >= GiveUpMs) {
      QApplication::exit(3);
      return;
    }
    QTimer::singleShot(PollMs, &FForm, [this, AWaitedMs] { WaitForWindow(AWaitedMs + PollMs); });
  }

 private:
  void Run() {
    const QString url = QString::fromUtf8(ReadFile(FFolder + QStringLiteral("/url")));
    FForm.activateWindow();
    FForm.Edit1.setFocus();
    FForm.Edit1.selectAll();
    TypeText(&FForm.Edit1, url);
    ClickLeft(&FForm.Button1);
    WriteFile(FFolder + QStringLiteral("/memo.txt"), FForm.Memo1.toPlainText().toUtf8());
    // Let the new memo text reach the screen before taking the picture.
    QTimer::singleShot(200, &FForm, [this] {
      Screenshot(FForm).save(FFolder + QStringLiteral("/linkgrab.png"), "PNG");
      FForm.close();
    });
  }

  TForm1& FForm;
  QString FFolder;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2 || !QDir(QString::fromLocal8Bit(argv[1])).exists()) {
    std::fprintf(stderr, "usage: dialog_driver WORK_FOLDER\n");
    return 2;
  }
  TForm1 form;
  form.show();
  // Lives as long as the dialog: the steps run from the event loop.
  Automation automation(form, QString::fromLocal8Bit(argv[1]));
  automation.WaitForWindow(0);
  return QApplication::exec();
}

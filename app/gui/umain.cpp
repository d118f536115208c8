#include "app/gui/umain.h"

#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>

#include "app/DialogClientSettings.h"
#include "app/ExtractLinks.h"
#include "http/IdHTTP.h"

namespace {

// Maps the dialog's face to the fallback when the face itself is missing,
// so that text keeps the proportions the layout was made for.
void SubstituteMissingDialogFont() {
  const QString face = QString::fromUtf8(DialogFontFace);
  if (QFontDatabase::families().contains(face)) return;
  const QString fallback = QString::fromUtf8(DialogFontFallback);
  if (!QFont::substitutes(face).contains(fallback)) QFont::insertSubstitution(face, fallback);
}

QFont DialogFont() {
  QFont font(QString::fromUtf8(DialogFontFace));
  font.setPixelSize(12);
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  return font;
}

// The memo shows one link per line; the extracted text ends every line with
// CR LF, which the text box stores as a plain line break.
QString MemoText(const std::string& AText) {
  QString text = QString::fromLatin1(AText.data(), qsizetype(AText.size()));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

}  // namespace

TForm1::TForm1(QWidget* AParent) : QWidget(AParent, Qt::Dialog) {
  setObjectName(QStringLiteral("Form1"));
  // A fixed dialog frame: title and close box, no minimise or maximise box,
  // and a client area that cannot be resized.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(QStringLiteral("Form1"));
  move(192, 114);
  setFixedSize(343, 302);
  setBackgroundRole(QPalette::Button);
  setForegroundRole(QPalette::WindowText);
  setAutoFillBackground(true);
  SubstituteMissingDialogFont();
  setFont(DialogFont());
  CreateControls();
  CreateHttpClient();
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  Label1.setText(QStringLiteral("URL:"));
  Label1.setObjectName(QStringLiteral("Label1"));
  Label1.setGeometry(8, 16, 24, 12);
  // A static text sizes itself to its caption: the fallback face is a few
  // pixels wider than the layout's face, and the colon must not be cut off.
  Label1.resize(Label1.size().expandedTo(Label1.sizeHint()));

  Edit1.setText(QStringLiteral("http://"));
  Edit1.setObjectName(QStringLiteral("Edit1"));
  Edit1.setGeometry(40, 16, 209, 20);

  Button1.setText(QStringLiteral("GET"));
  Button1.setObjectName(QStringLiteral("Button1"));
  Button1.setGeometry(256, 16, 75, 20);
  connect(&Button1, &QPushButton::clicked, this, [this] { Button1Click(&Button1); });

  Memo1.setObjectName(QStringLiteral("Memo1"));
  Memo1.setGeometry(8, 48, 321, 241);
  Memo1.setReadOnly(true);
  // A read-only box still takes focus, so that its text can be selected and
  // scrolled from the keyboard.
  Memo1.setFocusPolicy(Qt::StrongFocus);
  Memo1.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Links have no spaces: wrap anywhere when a word is wider than the box.
  Memo1.setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

  setTabOrder(&Edit1, &Button1);
  setTabOrder(&Button1, &Memo1);
  Edit1.setFocus();
}

void TForm1::CreateHttpClient() {
  IdHTTP1 = std::make_unique<TIdHTTP>();
  IdHTTP1->SetName("IdHTTP1");
  ApplyDialogClientSettings(*IdHTTP1);
}

void TForm1::Button1Click(QObject* /*Sender*/) {
  // One guard around the whole click: a failed download, a refused redirect
  // or an https URL changes nothing on screen.
  try {
    const std::string url = Edit1.text().toStdString();
    const std::string body = IdHTTP1->FetchText(url);
    ReplaceMemoText(ExtractLinks(body));
  } catch (...) {
  }
}

void TForm1::ReplaceMemoText(const std::string& AText) {
  const QString text = MemoText(AText);
  if (Memo1.toPlainText() != text) Memo1.setPlainText(text);
}

// The link extractor dialog: a URL field, a GET button and a read-only box
// that lists every link found in the downloaded page, one per line.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <string>

class TIdHTTP;

// The dialog's font face. Where it is not installed, Qt's font substitution
// maps it to a metric-compatible Japanese proportional gothic face.
inline constexpr const char* DialogFontFace = "ＭＳ Ｐゴシック";
inline constexpr const char* DialogFontFallback = "IPAPGothic";

class TForm1 : public QWidget {
 public:
  explicit TForm1(QWidget* AParent = nullptr);
  ~TForm1() override;

  // Downloads the URL in Edit1 and shows the links of the body in Memo1.
  // Every failure is silent and leaves Memo1 as it was.
  void Button1Click(QObject* Sender);

  // The controls are children of the dialog; as members they go before it.
  QLabel Label1{this};
  QLineEdit Edit1{this};
  QPushButton Button1{this};
  QPlainTextEdit Memo1{this};
  std::unique_ptr<TIdHTTP> IdHTTP1;

 private:
  void CreateControls();
  void CreateHttpClient();
  void ReplaceMemoText(const std::string& AText);
};

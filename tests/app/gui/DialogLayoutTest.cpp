// The dialog as laid out: window, font, controls, tab order and the HTTP
// client's settings. Runs on the offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "app/gui/umain.h"
#include "http/IdHTTP.h"
#include "tests/app/DialogClientSettingsCheck.h"

namespace {

// Showing the form first makes pos and size those of a mapped top-level window. Minimum and
// maximum equal to the size mean the 343 x 302 dialog cannot be resized.
TEST(DialogLayout, WindowIsAFixedDialogAtItsPlace) {
  TForm1 form;
  form.show();
  EXPECT_EQ(form.objectName(), "Form1");
  EXPECT_EQ(form.windowTitle(), "Form1");
  EXPECT_EQ(form.pos(), QPoint(192, 114));
  EXPECT_EQ(form.size(), QSize(343, 302));
  EXPECT_EQ(form.minimumSize(), QSize(343, 302));
  EXPECT_EQ(form.maximumSize(), QSize(343, 302));

  const Qt::WindowFlags flags = form.windowFlags();
  // Masking with WindowType_Mask keeps only the window type, so the check holds whatever hint bits
  // are also set.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

  // The dialog paints its background from the palette's Button role, and autoFillBackground makes
  // it fill that area itself.
  EXPECT_EQ(form.backgroundRole(), QPalette::Button);
  EXPECT_TRUE(form.autoFillBackground());
  EXPECT_EQ(form.foregroundRole(), QPalette::WindowText);
}

TEST(DialogLayout, EveryControlUsesTheDialogFont) {
  TForm1 form;
  // The form and its four controls are checked in turn; SCOPED_TRACE tags each failure with that
  // control's object name.
  const QList<QWidget*> controls = {&form, &form.Label1, &form.Edit1, &form.Button1, &form.Memo1};
  for (const QWidget* control : controls) {
    SCOPED_TRACE(control->objectName().toStdString());
    const QFont font = control->font();
    EXPECT_EQ(font.family(), QString::fromUtf8("ＭＳ Ｐゴシック"));
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_FALSE(font.bold());
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.underline());
    // Where the face itself is not installed, text is drawn in the fallback.
    const QFontInfo used(font);
    // Either the requested family or the one fallback is accepted, but the size actually used must
    // still be 12 pixels.
    EXPECT_TRUE(used.family() == font.family() || used.family() == "IPAPGothic")
        << used.family().toStdString();
    EXPECT_EQ(used.pixelSize(), 12);
  }
}

TEST(DialogLayout, ControlsSitWhereTheyWereLaidOut) {
  TForm1 form;
  EXPECT_EQ(form.Label1.objectName(), "Label1");
  EXPECT_EQ(form.Label1.pos(), QPoint(8, 16));
  EXPECT_EQ(form.Label1.text(), "URL:");
  // Laid out as 24 x 12; it grows to show its whole caption in a wider face
  // and still ends before the field.
  EXPECT_GE(form.Label1.width(), 24);
  EXPECT_GE(form.Label1.height(), 12);
  // A width at least the size hint means the caption is not clipped. With the label at x 8,
  // right() is 8 + width - 1, so the width can grow to 33 before it passes 40.
  EXPECT_GE(form.Label1.width(), form.Label1.sizeHint().width());
  EXPECT_LE(form.Label1.geometry().right(), 40);

  EXPECT_EQ(form.Edit1.objectName(), "Edit1");
  // Edit1 covers x 40 to 248, leaving a gap before Button1, which starts at 256.
  EXPECT_EQ(form.Edit1.geometry(), QRect(40, 16, 209, 20));
  EXPECT_EQ(form.Edit1.text(), "http://");

  EXPECT_EQ(form.Button1.objectName(), "Button1");
  EXPECT_EQ(form.Button1.geometry(), QRect(256, 16, 75, 20));
  EXPECT_EQ(form.Button1.text(), "GET");

  EXPECT_EQ(form.Memo1.objectName(), "Memo1");
  // Memo1 ends at x 328 and y 288, inside the 343 x 302 dialog.
  EXPECT_EQ(form.Memo1.geometry(), QRect(8, 48, 321, 241));
  EXPECT_TRUE(form.Memo1.isReadOnly());
  EXPECT_EQ(form.Memo1.toPlainText(), "");
  // Both bars are shown even when the memo is empty; wrapping to the widget width keeps the
  // horizontal one without range.
  EXPECT_EQ(form.Memo1.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form.Memo1.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form.Memo1.lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST(DialogLayout, LongLinesWrapAtTheBoxWidth) {
  TForm1 form;
  form.show();
  // One 307-character line with no spaces; processEvents lets the shown widget lay it out before
  // it is measured.
  form.Memo1.setPlainText(QString("http://") + QString(300, 'a'));
  QApplication::processEvents();
  EXPECT_GT(form.Memo1.document()->documentLayout()->documentSize().height(), 1.0);
  EXPECT_GT(form.Memo1.document()->firstBlock().layout()->lineCount(), 1);
  // A maximum of 0 means there is nothing to scroll sideways, because the line wrapped.
  EXPECT_EQ(form.Memo1.horizontalScrollBar()->maximum(), 0);
}

TEST(DialogLayout, TabOrderRunsFromFieldToButtonToMemo) {
  TForm1 form;
  EXPECT_EQ(form.Label1.focusPolicy(), Qt::NoFocus);
  // Testing the TabFocus bit also accepts the stronger policies that include it.
  EXPECT_NE(form.Edit1.focusPolicy() & Qt::TabFocus, 0);
  EXPECT_NE(form.Button1.focusPolicy() & Qt::TabFocus, 0);
  EXPECT_NE(form.Memo1.focusPolicy() & Qt::TabFocus, 0);

  // The chain of widgets that take focus by Tab, starting after the field.
  QList<QWidget*> order;
  // The focus chain is circular, so the loop ends when it comes back to Edit1. Only widgets that
  // take Tab focus are kept, which skips the label.
  for (QWidget* w = form.Edit1.nextInFocusChain(); w != &form.Edit1; w = w->nextInFocusChain()) {
    if (w->focusPolicy() & Qt::TabFocus) order.append(w);
  }
  EXPECT_EQ(order, (QList<QWidget*>{&form.Button1, &form.Memo1}));
}

TEST(DialogLayout, HttpClientHasTheDialogSettings) {
  TForm1 form;
  // ASSERT stops the test before a null client would be dereferenced below.
  ASSERT_NE(form.IdHTTP1, nullptr);
  TIdHTTP& http = *form.IdHTTP1;
  EXPECT_EQ(http.Name(), "IdHTTP1");
  ExpectDialogClientSettings(http);
  // No cookie manager is attached to the dialog's client.
  EXPECT_EQ(http.CookieManager(), nullptr);
}

}  // namespace

// A test hook that drives the real dialog from inside the program: when the
// environment names a work folder in LINKGRAB_AUTOMATION, the program types
// the URL found in the file "url" of that folder into the URL field, clicks
// GET, writes the memo's text to "memo.txt", saves a screenshot of the
// window as "linkgrab.png" and closes the dialog. Without the variable the
// program behaves as a plain dialog.
#pragma once

class TForm1;

void StartAutomationIfRequested(TForm1& AForm);

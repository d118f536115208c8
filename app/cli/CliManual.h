// The manual page of linkgrab-cli, in roff (man(7)) form.
#pragma once

#include <string>

// The whole page. Its OPTIONS section comes from the option table that the
// parser and --help use, so the three never disagree.
std::string ManualPage();

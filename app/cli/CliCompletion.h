// Shell completion for linkgrab-cli, written from the option table that
// the parser, --help and the manual page use.
#pragma once

#include <string>

// A bash completion script (a function _linkgrab_cli and its `complete`
// line): option names after a dash, file names after the options that
// take a FILE.
std::string BashCompletion();

// A zsh completion function (#compdef linkgrab-cli) for _arguments: each
// option with the first sentence of its help, file names for FILE values.
std::string ZshCompletion();

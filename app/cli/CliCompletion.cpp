/*
 * Builds bash and zsh completion scripts as text from OptionDocs(), the same option table the rest
 * of the command line uses. Both functions walk every entry in table order. An entry whose
 * ValueName is FILE gets file-name completion, any other non-empty ValueName takes a value with
 * nothing offered, and an empty ValueName takes no value. Small helpers format the names, cut the
 * help to its first sentence and escape text for a zsh spec.
 */
#include "app/cli/CliCompletion.h"

#include "app/cli/CliOptions.h"

namespace {

bool TakesFile(const TOptionDoc& ADoc) {
  // Only the exact text FILE counts; any other value name gets no file-name completion.
  return ADoc.ValueName == "FILE";
}

// "-o|--output" for a case pattern.
std::string Names(const TOptionDoc& ADoc, const char* ASeparator) {
  // With Short 'o', Long "output" and separator "|" this gives "-o|--output"; an entry with Short
  // 0 gives just "--output".
  std::string names = ADoc.Short != 0 ? std::string("-") + ADoc.Short + ASeparator : "";
  return names + "--" + std::string(ADoc.Long);
}

// The help up to the end of its first sentence, without the full stop.
std::string FirstSentence(std::string_view AHelp) {
  // With no ". " the find returns npos and substr keeps the whole help, so "Saves cookies." still
  // loses its full stop in the next step.
  const size_t end = AHelp.find(". ");
  std::string_view sentence = AHelp.substr(0, end);
  if (sentence.ends_with('.')) sentence.remove_suffix(1);
  return std::string(sentence);
}

// Text inside a zsh _arguments description, itself inside single quotes.
std::string ZshDescription(std::string_view AText) {
  std::string out;
  for (char c : AText) {
    if (c == '\'') {
      // A single quote closes the quoted word, adds an escaped quote and reopens it, which is how
      // a shell puts one inside single quotes.
      out += "'\\''";
    } else if (c == '[' || c == ']' || c == ':' || c == '\\') {
      // Brackets, colons and backslashes are special in an _arguments spec, so each gets a
      // backslash.
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string BashCompletion() {
  std::string files;
  std::string values;
  std::string words;
  for (const TOptionDoc& doc : OptionDocs()) {
    if (!words.empty()) words += ' ';
    words += Names(doc, " ");
    if (doc.ValueName.empty()) continue;
    // Value-taking options form two case patterns: after a FILE option bash completes file names,
    // after any other it offers nothing.
    std::string& list = TakesFile(doc) ? files : values;
    list += (list.empty() ? "" : "|") + Names(doc, "|");
  }
  return "# bash completion for linkgrab-cli, written from its option table.\n"
         "_linkgrab_cli()\n"
         "{\n"
         "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
         "    local prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "    case $prev in\n"
         "        " +
         files +
         ")\n"
         "            COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "            return ;;\n"
         "        " +
         values +
         ")\n"
         "            COMPREPLY=()\n"
         "            return ;;\n"
         "    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W '" +
         words +
         "' -- \"$cur\"))\n"
         "    fi\n"
         "}\n"
         "complete -F _linkgrab_cli linkgrab-cli\n";
}

std::string ZshCompletion() {
  std::string text =
      "#compdef linkgrab-cli\n"
      "# zsh completion for linkgrab-cli, written from its option table.\n"
      "_arguments -s -S \\\n";
  for (const TOptionDoc& doc : OptionDocs()) {
    std::string argument = "  ";
    const std::string description = "[" + ZshDescription(FirstSentence(doc.Help)) + "]";
    std::string value;
    if (!doc.ValueName.empty()) {
      // The spec's value part is ":NAME:action", with an empty action for values that are not
      // files.
      value = ":" + ZshDescription(doc.ValueName) + ":" + (TakesFile(doc) ? "_files" : "");
    }
    if (doc.Short != 0) {
      // The brace form {-o,--output} expands to both names, which then share one spec.
      argument += "{-" + std::string(1, doc.Short) + ",--" + std::string(doc.Long) + "}'" +
                  description + value + "'";
    } else {
      argument += "'--" + std::string(doc.Long) + description + value + "'";
    }
    text += argument + " \\\n";
  }
  // The last spec lets any number of positional words complete as URLs.
  return text + "  '*:URL:_urls'\n";
}

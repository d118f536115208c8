/*
 * Builds the linkgrab-cli manual page as a single roff string for man(7). ManualPage concatenates
 * fixed text for the title, name, synopsis and description. It then appends the OPTIONS section
 * that OptionsSection generates from OptionDocs(), the fixed HTML LINKS section, and finally the
 * exit status, environment, examples and see-also sections. The fixed text is written already
 * escaped for roff, while the generated option entries pass their table text through Roff, so an
 * option added to the table shows up in the page without editing this file. The section order is
 * simply the order of the appends.
 */
#include "app/cli/CliManual.h"

#include "app/cli/CliOptions.h"

namespace {

// Text for roff: a backslash is written "\e", a leading dot or quote would
// start a request, and a hyphen in an option name is "\-".
std::string Roff(std::string_view AText) {
  // Bytes are copied one at a time, so multibyte UTF-8 sequences pass through unchanged; only the
  // backslash and the hyphen are rewritten.
  std::string out;
  for (char c : AText) {
    // In roff "\e" prints the current escape character, a literal backslash, where a bare
    // backslash would begin an escape sequence: "a\b" becomes "a\eb".
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // Every hyphen becomes "\-", the roff minus sign that man(7) pages use for option dashes:
      // "max-redirs" becomes "max\-redirs".
      out += "\\-";
    } else {
      out += c;
    }
  }
  // The check runs on the escaped text, whose first byte is still the input's first byte whenever
  // that byte is a dot or single quote, because the loop rewrites neither of them. The zero-width
  // "\&" in front keeps such a line from being read as a request: ".hidden" becomes "\&.hidden".
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Emits one .TP paragraph per table entry, in table order: a tag line with the names in bold and
// the value name in italics, then the help text as the body. For --max-redirs with value N the tag
// line is "\fB\-\-max\-redirs\fR \fIN\fR"; an entry with a short name such as -o gets "\fB\-o\fR,
// " in front of that.
std::string OptionsSection() {
  std::string text = ".SH OPTIONS\n";
  for (const TOptionDoc& doc : OptionDocs()) {
    text += ".TP\n";
    // Short is 0 for entries without a short name, and then the tag starts directly with the long
    // name. The short letter is inserted as it is, without passing through Roff.
    if (doc.Short != 0) text += "\\fB\\-" + std::string(1, doc.Short) + "\\fR, ";
    text += "\\fB\\-\\-" + Roff(doc.Long) + "\\fR";
    // Flags have an empty ValueName and get no italic argument.
    if (!doc.ValueName.empty()) text += " \\fI" + Roff(doc.ValueName) + "\\fR";
    // The help text forms the paragraph body and is escaped like the names, so hyphens in it also
    // become "\-".
    text += "\n" + Roff(doc.Help) + "\n";
  }
  return text;
}

// The rule set of --html.
std::string HtmlLinksSection() {
  // The text is written already escaped (\fB, \-) and returned as is; passing it through Roff
  // would turn each of its backslashes into "\e" and print the escapes literally.
  return ".SH HTML LINKS\n"
         "With \\fB\\-\\-html\\fR each page is read as a browser reads it (HTML, with scripting "
         "disabled) and its links are printed in source order, the order of their start tags; a "
         "tag counts once. The page's bytes are taken as UTF\\-8.\n"
         ".PP\n"
         "Links are these attributes of HTML elements: a, area and link \\fBhref\\fR; img "
         "\\fBsrc\\fR and \\fBsrcset\\fR (each candidate URL in order; \\fBimage\\fR is img); "
         "source \\fBsrc\\fR and \\fBsrcset\\fR; script, iframe, frame, embed, audio and track "
         "\\fBsrc\\fR; video \\fBsrc\\fR and \\fBposter\\fR; object \\fBdata\\fR; form "
         "\\fBaction\\fR; button and input \\fBformaction\\fR; blockquote, q, del and ins "
         "\\fBcite\\fR; and the URL in the \\fBcontent\\fR of <meta http\\-equiv=\"refresh\">. "
         "Of duplicate attributes the first counts.\n"
         ".PP\n"
         "SVG and MathML elements never count; HTML elements inside them do where the HTML parser "
         "makes them HTML (inside foreignObject, desc, title, the MathML text elements and "
         "annotation\\-xml for text/html, and tags such as <img> or <p> that end foreign content). "
         "The contents of <template> and <noscript> count; nothing inside comments, <script>, "
         "<style>, <textarea>, <title>, <xmp>, <iframe>, <noembed>, <noframes> or after "
         "<plaintext> does.\n"
         ".PP\n"
         "A value has its character references decoded as the HTML standard decodes them in "
         "attributes (a name without ';' followed by '=' or a letter or digit stays as written), "
         "then leading and trailing white space removed; empty values are skipped. Each URL is "
         "resolved by the WHATWG URL Standard against the page's base: the first <base href>, "
         "resolved against the page's URL, or else the page's URL (the final one with "
         "\\fB\\-L\\fR). Only http and https results are printed; values that do not parse "
         "are skipped.\n";
}

}  // namespace

// LINKGRAB_VERSION is joined to the neighbouring literals by string literal concatenation, so it
// has to expand to a string literal.
std::string ManualPage() {
  std::string page =
      ".TH LINKGRAB-CLI 1 \"\" \"linkgrab-cli " LINKGRAB_VERSION
      "\" \"User Commands\"\n"
      ".SH NAME\n"
      "linkgrab-cli \\- list the http links of web pages, or download a page\n"
      ".SH SYNOPSIS\n"
      ".B linkgrab-cli\n"
      "[\\fIoptions\\fR] \\fIURL\\fR [\\fIURL\\fR ...]\n"
      ".SH DESCRIPTION\n"
      "\\fBlinkgrab-cli\\fR downloads each \\fIURL\\fR over HTTP/1.1 (or https, through "
      "proxies and SOCKS when asked) and prints every link that the body holds, one per line, "
      "in the order in which the links occur. A link is \"http://\" or \"ttp://\" followed by "
      "at least one byte of the URL set (letters, digits and +.;/$?%!*:,~\\-_&@=); "
      "\\fB\\-e\\fR lists the matches of another pattern instead.\n"
      ".PP\n"
      "The URLs are fetched one after another with one client, which reuses an open "
      "keep-alive connection and keeps cookies between them; with \\fB\\-Z\\fR they are "
      "fetched concurrently. Either way the lines of each URL come out as one block, in the "
      "order in which the URLs were given. A URL without a scheme is taken as http.\n"
      ".PP\n"
      "With \\fB\\-o\\fR the body of the single URL is written instead, as it arrives, in "
      "constant memory. While it is written and standard error is a terminal, a progress "
      "meter shows the bytes so far, the total when it is known, the rate and the time left.\n"
      ".PP\n"
      "Each failure prints one line on standard error: \\fBlinkgrab-cli: \\fIURL\\fB: "
      "\\fIreason\\fR. For an HTTP error status the reason is the status line; a failed TLS "
      "handshake adds why, such as \"Error connecting with SSL. certificate has expired\".\n"
      ".PP\n"
      "Every time limit is in seconds, and fractions are allowed: \\fB\\-\\-connect\\-timeout\\fR, "
      "\\fB\\-\\-read\\-timeout\\fR and \\fB\\-\\-max\\-time\\fR. (The dialog keeps its own "
      "settings in milliseconds.)\n"
      ".PP\n"
      "With data (\\fB\\-d\\fR and its kin) the request is a POST whose body has the length of "
      "the data, and a file given with \\fB@\\fR streams from the disk as it is sent, so that a "
      "body of any size takes constant memory.\n"
      ".PP\n"
      "With \\fB\\-\\-check\\fR the links of each page are checked instead of listed. Each "
      "distinct URL (its fragment taken off) is requested once, with HEAD, and with GET where "
      "the server refuses HEAD (405, 501 and other 4xx answers but 404 and 410); the body of a "
      "GET is read up to 64 KiB, then its connection is closed. Redirects are followed up to "
      "\\fB\\-\\-max\\-redirs\\fR; a loop or too many hops is broken. 429 and 503 are tried "
      "again after Retry-After (seconds or a date) or a backoff, within \\fB\\-\\-retry\\fR and "
      "\\fB\\-\\-retry\\-max\\-time\\fR. A link is broken when its status is 400 or more (unless "
      "\\fB\\-\\-accept\\-status\\fR lists it), when no answer came (the reason is the "
      "client's), or when it is no valid URL; links that are not http or https are skipped. "
      "\\fB\\-\\-parallel\\-max\\fR requests run at once (16 by default), at most "
      "\\fB\\-\\-host\\-max\\fR to one host (4), each over a connection kept alive for the "
      "host's next request; \\fB\\-m\\fR bounds the requests of one link together (30 s by "
      "default). Each broken link prints one line \\fISTATUS URL\\fB (on \\fIPAGE\\fB)\\fR, "
      "with the first page it was found on, and the summary follows on standard error. With "
      "\\fB\\-\\-check\\-fragments\\fR a link's \\fI#name\\fR must also be an id (or an "
      "<a name>) of its target page, which is fetched with GET once and read as HTML.\n"
      ".PP\n"
      "With \\fB\\-r \\-\\-check\\fR the whole site is checked: every link of every page "
      "crawled, in scope or not, once. A page the crawl fetches is not requested again; its "
      "answer is the check of the links to it. Each broken link is reported once, with the "
      "first page that links it; a redirect to a broken page is reported on the redirecting "
      "page. The crawl and the check each keep to \\fB\\-\\-host\\-max\\fR (2 by "
      "default). The summary says when \\fB\\-\\-depth\\fR or \\fB\\-\\-max\\-pages\\fR "
      "cut the crawl.\n";
  // The generated OPTIONS section goes right after DESCRIPTION and before HTML LINKS; the order of
  // these appends is the section order of the page.
  page += OptionsSection();
  page += HtmlLinksSection();
  // The remaining sections are literal text escaped by hand like the description. The exit codes
  // listed here (0, 1, 2, 3, 63, 64) are written out as text, not taken from any constant, so they
  // have to be kept in step with the program by hand.
  page +=
      ".SH EXIT STATUS\n"
      ".TP\n0\nEvery URL was fetched.\n"
      ".TP\n1\nA server answered with an HTTP error status.\n"
      ".TP\n2\nAny other failure: a name that does not resolve, a refused connection, TLS, "
      "a time limit, a corrupt compressed body, a file that cannot be written.\n"
      ".TP\n3\nWith \\-\\-check: every page was fetched, and at least one link is broken.\n"
      ".TP\n63\nA body larger than \\-\\-max\\-filesize, announced or arriving (decoded with "
      "\\-\\-compressed), or, for a pattern that needs the whole body, larger than 256 MiB.\n"
      ".TP\n64\nBad usage: an unknown option, a missing value, a pattern that does not "
      "compile.\n"
      ".PP\n"
      "With several URLs the others are still fetched after a failure, and the status is "
      "that of the first failure in the order of the URLs.\n"
      ".SH ENVIRONMENT\n"
      "Unless \\fB\\-x\\fR or \\fB\\-\\-socks4\\fR, \\fB\\-\\-socks4a\\fR or "
      "\\fB\\-\\-socks5\\fR names a proxy, the proxies come from the environment, as curl reads "
      "them. A value is a URL of a proxy: http://, socks4://, socks4a://, socks5:// or socks5h://, "
      "with a user and password before an @ if the proxy wants them; without a scheme it is an "
      "HTTP proxy. Unlike curl, socks5:// also leaves the name to the proxy to resolve, as "
      "socks5h:// does.\n"
      ".TP\nhttp_proxy\nThe proxy for http URLs. HTTP_PROXY in capitals is not read.\n"
      ".TP\nhttps_proxy, HTTPS_PROXY\nThe proxy for https URLs.\n"
      ".TP\nall_proxy, ALL_PROXY\nThe proxy for URLs whose own variable is unset.\n"
      ".TP\nno_proxy, NO_PROXY\nHosts reached without a proxy, separated by commas: host names "
      "(each also covering the names under it), IP addresses, or * for all hosts. "
      "\\fB\\-\\-noproxy\\fR takes its place.\n"
      ".SH EXAMPLES\n"
      "List the links of a page:\n"
      ".PP\n.RS\n.nf\nlinkgrab\\-cli http://127.0.0.1:8080/index.html\n.fi\n.RE\n"
      ".PP\n"
      "Several pages at once (eight workers unless \\-\\-parallel\\-max says otherwise), following "
      "redirects, the links in the order of the pages:\n"
      ".PP\n.RS\n.nf\nlinkgrab\\-cli \\-Z \\-L localhost/a localhost/b localhost/c\n.fi\n.RE\n"
      ".PP\n"
      "https links too, with a pattern of your own:\n"
      ".PP\n.RS\n.nf\nlinkgrab\\-cli \\-e 'h?ttps?://[^\"<> ]+' https://example.org/\n.fi\n.RE\n"
      ".PP\n"
      "Save a compressed page decoded, with a time limit of a minute and a half:\n"
      ".PP\n.RS\n.nf\nlinkgrab\\-cli \\-\\-compressed \\-\\-max\\-time 90 \\-o page.html "
      "http://example.org/\n.fi\n.RE\n"
      ".PP\n"
      "Post a form with the cookies of the last run, and keep the new ones for the next:\n"
      ".PP\n.RS\n.nf\nlinkgrab\\-cli \\-b jar.txt \\-c jar.txt \\-d user=ann "
      "\\-\\-data\\-urlencode "
      "note@note.txt http://example.org/form\n.fi\n.RE\n"
      ".PP\n"
      "Upload a large file as it is, showing the response head:\n"
      ".PP\n.RS\n.nf\nlinkgrab\\-cli \\-i \\-o \\- \\-\\-data\\-binary @big.iso "
      "http://example.org/upload\n.fi\n.RE\n"
      "Check the links of two pages, at most two requests at once to a host:\n"
      ".PP\n.RS\n.nf\nlinkgrab\\-cli \\-\\-check \\-\\-host\\-max 2 http://localhost/ "
      "http://localhost/about.html\n.fi\n.RE\n"
      ".PP\n"
      "Stream a large file into a checksum:\n"
      ".PP\n.RS\n.nf\nlinkgrab\\-cli \\-o \\- http://example.org/big.iso | sha256sum\n.fi\n.RE\n"
      ".SH SEE ALSO\n"
      ".BR curl (1),\n"
      ".BR grep (1)\n";
  return page;
}

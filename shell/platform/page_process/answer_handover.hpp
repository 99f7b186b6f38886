#pragma once

#include <string>

namespace tavelune::page_process {

// Gives the main frame of the program's own page `tavelunePageProcess.takeAnswer(ticket, deliver)`:
// the text left under that ticket comes from the window as one message, and `deliver` receives it
// as an ArrayBuffer of its UTF-8 bytes, or null when the window has no answer under that ticket.
// No other frame or page gets the function; each ticket still answers once, in the window.
void handAnswersToTheOwnPage(std::string pageOrigin);

}  // namespace tavelune::page_process

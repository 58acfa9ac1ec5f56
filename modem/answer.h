// The user's answer at the dialler's prompts.
#ifndef KRONDAL_MODEM_ANSWER_H
#define KRONDAL_MODEM_ANSWER_H

// Reads the user's answer line, all of it; its first character ('\n' for
// an empty line, EOF at the input's end). A break ends the call at once,
// whatever the user has typed.
int answer1(void);

#endif

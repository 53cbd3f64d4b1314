/*
 * Asks for a yes on standard error, which keeps the prompt out of redirected output; an empty
 * line, end of input or other text such as "Yes" means no.
 */
#include "cli/Confirmation.h"

#include <cstdio>
#include <iostream>

#include "cli/CliError.h"
#include "cli/Terminal.h"

bool confirmed(const std::string &context, const std::string &question) {
    if (!terminal::inputIsTerminal()) {
        throw CliError(kExitUsage,
                       context + ": confirmation needed; add --yes when not on a terminal");
    }
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    std::getline(std::cin, answer);
    return answer == "y" || answer == "Y" || answer == "yes";
}

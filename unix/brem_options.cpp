// Command-line options of the porting library: GNU long options that may
// also be written with a single '-'.
#include "unix/brem_options.h"

#include "unix/brem_config.h"
#include "unix/brem_startup.h"
#include "unix/brem_tools.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

namespace {

// Options without a letter still need a parser value of their own, outside
// the range of characters, so the parser's answers stay unambiguous.
constexpr int NO_LETTER_BASE = 0x100;

// The four arrays share one index below optionCount, and entries are never removed. The extra slot
// stays zeroed because getopt_long_only finds the end of the table by it.
struct option longOptions[BREM_MAX_OPTIONS + 1];
char *helpTexts[BREM_MAX_OPTIONS];
bool optionalArgs[BREM_MAX_OPTIONS];
int shortChars[BREM_MAX_OPTIONS];
int optionCount;
char **remainingArgs;

const char usageHeader[] =
	"Linux version ported and maintained by Brem.\n"
	"For help with this game, run it with --kordo to start the Brem Kordo\n"
	"support tool, or with --update to look for a newer version.\n";

// The range test comes first because isalnum is defined only for EOF and unsigned char values. ':'
// and '?' fail here, so no option value can be mistaken for the parser's own answers.
bool isOptionLetter(int c)
{
	return c > 0 && c < 0x80 && isalnum(c);
}

// When two options share a letter, the one registered first is found.
int findByValue(int value)
{
	for (int i = 0; i < optionCount; i++) {
		if (longOptions[i].val == value) {
			return i;
		}
	}
	return -1;
}

// out must hold 2 + 2 * BREM_MAX_OPTIONS bytes: the leading ':', at most two characters an option
// and the terminator.
void buildShortOptions(char *out)
{
	// A leading ':' makes a missing argument come back apart from an unknown option.
	*out++ = ':';
	for (int i = 0; i < optionCount; i++) {
		if (!isOptionLetter(shortChars[i])) {
			continue;
		}
		*out++ = static_cast<char>(shortChars[i]);
		if (longOptions[i].has_arg != no_argument) {
			*out++ = ':';
		}
	}
	*out = 0;
}

// Optional arguments end up here as well, since the parser is told they are required. Those are
// stored with a null value; a truly required one is only reported and the scan goes on.
void missingArgument(int value)
{
	int index = findByValue(value);
	if (index < 0) {
		return;
	}
	if (optionalArgs[index]) {
		brem_insertconfig(longOptions[index].name, nullptr);
	} else if (isOptionLetter(shortChars[index])) {
		fprintf(stderr, "ERROR: Missing argument for option -%c\n", shortChars[index]);
	} else {
		fprintf(stderr, "ERROR: Missing argument for option --%s\n", longOptions[index].name);
	}
}

// Asked-for help ends with success; an option nobody knows is a failure.
[[noreturn]] void usageAndExit(const char *program, const char *extraUsage, int status)
{
	brem_printusage(program, extraUsage);
	exit(status);
}

} // namespace

int brem_registeroption_as(const char *longName, int shortChar, const char *help, int kind)
{
	if (optionCount >= BREM_MAX_OPTIONS || !longName || !longName[0] || kind < BREM_ARG_NONE ||
	    kind > BREM_ARG_OPTIONAL) {
		return 0;
	}
	// The table keeps its own copies, so callers may pass temporary strings. No slot is taken
	// until both copies exist, which leaves the table unchanged on failure.
	char *name = strdup(longName);
	char *helpCopy = help ? strdup(help) : nullptr;
	if (!name || (help && !helpCopy)) {
		fprintf(stderr, "brem: out of memory registering the option %s\n", longName);
		free(name);
		free(helpCopy);
		return 0;
	}
	int index = optionCount++;
	struct option &opt = longOptions[index];
	opt.name = name;
	// getopt's own optional kind accepts only an attached argument, as in --name=value. Asking for
	// a required one also allows a separate word.
	opt.has_arg = kind == BREM_ARG_NONE ? no_argument : required_argument;
	opt.flag = nullptr;
	// With the eight standard options in slots 0 to 7, a ninth without a letter gets 0x100 + 8 =
	// 0x108, which findByValue maps back to slot 8.
	opt.val = isOptionLetter(shortChar) ? shortChar : NO_LETTER_BASE + index;
	helpTexts[index] = helpCopy;
	optionalArgs[index] = kind == BREM_ARG_OPTIONAL;
	shortChars[index] = shortChar;
	return 1;
}

void brem_register_stdoptions(void)
{
	// Any earlier registration, not just a repeated call, makes this do nothing, so it has to run
	// before a game adds options of its own.
	if (optionCount > 0) {
		return;
	}
	brem_registeroption_as("help", 'h', "Display this help message", BREM_ARG_NONE);
	brem_registeroption_as("version", 'v', "Display the game version", BREM_ARG_NONE);
	brem_registeroption_as("fullscreen", 'f', "Run the game fullscreen", BREM_ARG_NONE);
	brem_registeroption_as("windowed", 'w', "Run the game in a window", BREM_ARG_NONE);
	brem_registeroption_as("nosound", 's', "Do not access the soundcard", BREM_ARG_NONE);
	brem_registeroption_as("nocdrom", 'c', "Do not access the CD-ROM", BREM_ARG_NONE);
	brem_registeroption_as("update", 'u', "Run the Brem auto-update tool", BREM_ARG_NONE);
	brem_registeroption_as("kordo", 'q', "Run the Brem Kordo support tool", BREM_ARG_NONE);
}

char **brem_parseargs(int argc, char **argv, const char *extraUsage)
{
	char shortOptions[2 + 2 * BREM_MAX_OPTIONS];
	buildShortOptions(shortOptions);
	const char *program = argc > 0 && argv ? argv[0] : brem_getgamename();

	opterr = 0;
	optind = 0;  // a fresh scan, even when arguments were parsed before
	while (true) {
		int index = -1;
		int c = getopt_long_only(argc, argv, shortOptions, longOptions, &index);
		if (c == -1) {
			break;
		}
		switch (c) {
		case ':':
			missingArgument(optopt);
			continue;
		case '?':
			usageAndExit(program, extraUsage, 1);
		case 'h':
			usageAndExit(program, extraUsage, 0);
		case 'q':
			brem_runkordo(nullptr);
		case 'u':
			brem_runupdate(argc, argv);
		case 'v':
			printf("%s\n", brem_getgamedescription());
			printf("Built with glibc-%d.%d on %s\n", 2, 1, brem_getarch());
			exit(0);
		default:
			break;
		}
		// The parser fills in index for long options only. With the standard options, -w leaves it
		// at -1, 'w' is found in slot 3, and "1" is stored under "windowed", just as for
		// --windowed.
		if (index < 0) {
			index = findByValue(c);
		}
		if (index < 0) {
			usageAndExit(program, extraUsage, 1);
		}
		brem_insertconfig(longOptions[index].name, longOptions[index].has_arg == no_argument ? "1" : optarg);
	}
	// This is the tail of argv itself, not a copy, so it is valid only as long as argv is.
	remainingArgs = argv ? argv + optind : nullptr;
	return remainingArgs;
}

void brem_printusage(const char *program, const char *extraUsage)
{
	(void)program;  // the usage names the game, not the file it was started as
	size_t longest = 0;
	for (int i = 0; i < optionCount; i++) {
		size_t len = strlen(longOptions[i].name);
		if (len > longest) {
			longest = len;
		}
	}

	printf("%s\n", usageHeader);
	printf("Usage: %s [options]\n", brem_getgamename());
	for (int i = 0; i < optionCount; i++) {
		printf("     [");
		if (shortChars[i] > 0 && shortChars[i] < 0x80 && isalpha(shortChars[i])) {
			printf("-%c | ", shortChars[i]);
		} else {
			printf("     ");
		}
		printf("--%s]", longOptions[i].name);
		if (helpTexts[i] && helpTexts[i][0]) {
			// Lines up the help texts: with "fullscreen" (10) as the longest name, "help" gets 10
			// - 4 + 5 = 11 blanks and "fullscreen" gets 5.
			int pad = static_cast<int>(longest - strlen(longOptions[i].name) + 5);
			printf("%*s%s", pad, "", helpTexts[i]);
		}
		printf("\n");
	}
	if (extraUsage) {
		printf("%s", extraUsage);
	}
	printf("\n");
}

char **brem_getarguments(void)
{
	return remainingArgs;
}

// Reader, evaluator and tables of the configuration language.
#include "audio/al_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/al_debug.h"
#include "audio/al_ext.h"
#include "audio/al_rcvar.h"

namespace {

// Recursive, because a primitive that the evaluator calls under the lock
// may define names again.
std::recursive_mutex configLock;

// The value table: every value the library allocates, so that shutdown
// frees them all. No slot below freeHint is empty.
Rcvar *valueTable;
size_t tableSize;
// Empty slots in the table. While this is above 0, a search upwards from freeHint is bound to find
// one.
size_t freeSlots;
size_t freeHint;

// One name in the tree. The value belongs to the value table, so freeing a node leaves its value
// alone.
struct RcBinding {
	char name[ALRC_MAXNAMELEN + 2];
	Rcvar value;
	RcBinding *left;
	RcBinding *right;
};

RcBinding *bindings;
// Set as soon as _alParseConfig begins, whatever comes of the parsing.
bool parsed;

// A hostile file must not exhaust the stack or run for ever: lists nest at
// most kMaxNesting deep, evaluation recurses at most kMaxEvalDepth deep, one
// text applies at most kMaxEvalSteps lists, and the values it binds copy at
// most kMaxEvalCells cells between them (a function that binds its own
// growing body doubles the copy at every step).
constexpr int kMaxNesting = 256;
constexpr int kMaxEvalDepth = 512;
constexpr long kMaxEvalSteps = 100000;
constexpr long kMaxEvalCells = 200000;
// Bounds how deep CopyTree recurses through first elements; the length of a list does not count.
constexpr int kMaxCopyDepth = 1024;

int evalDepth;
long evalSteps;
long evalCells;
// Scopes now open. CopyTree reads this too, so that copies are charged only during an evaluation.
int evalEntries;

// Holds the lock; the outermost scope starts a fresh evaluation budget.
struct EvalScope {
	// As a member, the lock is taken before the constructor's body and released after the
	// destructor's, so the counters change only under it.
	std::lock_guard<std::recursive_mutex> lock{configLock};
	EvalScope()
	{
		// A nested scope, as when _alParseConfig calls _alEvalStr, goes on spending the outer
		// one's budget.
		if (evalEntries++ == 0) {
			evalDepth = 0;
			evalSteps = 0;
			evalCells = 0;
		}
	}
	~EvalScope() { evalEntries--; }
	EvalScope(const EvalScope &) = delete;
	EvalScope &operator=(const EvalScope &) = delete;
};

// Evaluated before the user's file, so a define there replaces these values.
const char kBuiltinConfig[] = "(define speaker-num 2)(define display-banner #t)(define source-gain 1.0)";

//
// Values
//

Rcvar NewValue(RcType type)
{
	Rcvar v = _alRcTreeAlloc();
	if (v) {
		v->type = type;
	}
	return v;
}

Rcvar NewText(RcType type, const char *text, size_t len)
{
	Rcvar v = NewValue(type);
	if (v) {
		// The length is not checked here; callers keep it within ALRC_MAXSTRLEN, as alrc_atom does
		// before it calls.
		memcpy(v->data.str, text, len);
		v->data.str[len] = '\0';
		v->len = static_cast<int32_t>(len);
	}
	return v;
}

Rcvar NewBool(bool b)
{
	Rcvar v = NewValue(ALRC_BOOL);
	if (v) {
		v->data.b = b ? 1 : 0;
	}
	return v;
}

// Deep copy: list cells are copied element by element, anything else whole.
bool CopyTree(Rcvar v, Rcvar *out, int depth)
{
	*out = nullptr;
	if (depth > kMaxCopyDepth) {
		return false;
	}
	Rcvar *link = out;
	// Follows cdr in a loop and recurses only into car, so a long list costs no stack, only a
	// deeply nested one.
	while (v) {
		if (evalEntries > 0 && ++evalCells > kMaxEvalCells) {
			_alDebug(ALD_CONFIG, __FILE__, __LINE__, "evaluation copies too much");
			return false;
		}
		Rcvar c = _alRcTreeAlloc();
		if (!c) {
			return false;
		}
		// The assignment also copies the source's slot number. The copy's own must be put back, or
		// ReleaseSlot would not find its table entry.
		uint32_t slot = c->slot;
		*c = *v;
		c->slot = slot;
		*link = c;
		if (v->type != ALRC_CONSCELL) {
			break;
		}
		// These still point into the source. Clearing them first means that a copy failing halfway
		// shares no cells with the original; what was already made stays in the value table.
		c->data.cell.car = nullptr;
		c->data.cell.cdr = nullptr;
		if (!CopyTree(v->data.cell.car, &c->data.cell.car, depth + 1)) {
			return false;
		}
		link = &c->data.cell.cdr;
		v = v->data.cell.cdr;
	}
	return true;
}

void ReleaseSlot(Rcvar v)
{
	if (v->slot < tableSize && valueTable[v->slot] == v) {
		valueTable[v->slot] = nullptr;
		freeSlots++;
		// Lowering the hint keeps the rule that no slot below it is empty.
		if (v->slot < freeHint) {
			freeHint = v->slot;
		}
	}
	free(v);
}

//
// Bindings: an unbalanced search tree over the first ALRC_MAXNAMELEN
// characters, walked without recursion since names may arrive in order.
//

bool NameFits(const char *name)
{
	// strnlen looks one character past the limit, enough to spot a name too long. Such names are
	// refused because FindBinding compares only the first ALRC_MAXNAMELEN characters and could
	// take two of them for one.
	return name && strnlen(name, ALRC_MAXNAMELEN + 1) <= ALRC_MAXNAMELEN;
}

RcBinding **FindBinding(const char *name)
{
	// Returns the link, not the node: it leads to the match or to the null where a new node
	// belongs, so Bind can insert and Unbind can unhook without a parent pointer.
	RcBinding **link = &bindings;
	while (*link) {
		int c = strncmp(name, (*link)->name, ALRC_MAXNAMELEN);
		if (c == 0) {
			break;
		}
		link = c < 0 ? &(*link)->left : &(*link)->right;
	}
	return link;
}

// The table owns its copy. A replaced value stays in the value table until
// shutdown: an evaluation may still be walking it.
bool Bind(const char *name, Rcvar value)
{
	if (!NameFits(name)) {
		_alDebug(ALD_CONFIG, __FILE__, __LINE__, "name too long");
		return false;
	}
	Rcvar copy;
	// Copying comes before the tree is touched, so a failed copy leaves an existing binding as it
	// was.
	if (!CopyTree(value, &copy, 0)) {
		return false;
	}
	RcBinding **link = FindBinding(name);
	if (*link) {
		(*link)->value = copy;
		return true;
	}
	RcBinding *b = static_cast<RcBinding *>(calloc(1, sizeof(RcBinding)));
	if (!b) {
		return false;
	}
	// The zeros from calloc supply the terminator that strncpy omits when the name fills the
	// limit.
	strncpy(b->name, name, ALRC_MAXNAMELEN);
	b->value = copy;
	*link = b;
	return true;
}

void Unbind(const char *name)
{
	if (!NameFits(name)) {
		return;
	}
	RcBinding **link = FindBinding(name);
	RcBinding *b = *link;
	if (!b) {
		return;
	}
	if (!b->left) {
		*link = b->right;
	} else if (!b->right) {
		*link = b->left;
	} else {
		// With two children, the smallest name of the right subtree takes the node's place, which
		// keeps the order.
		RcBinding **s = &b->right;
		while ((*s)->left) {
			s = &(*s)->left;
		}
		// The successor has no left child, so its right child fills its old place. That must
		// happen before b->right is read: if the successor is b->right itself, s points to that
		// very field, and an earlier read would make the node its own child.
		RcBinding *successor = *s;
		*s = successor->right;
		successor->left = b->left;
		successor->right = b->right;
		*link = successor;
	}
	free(b);
}

Rcvar Lookup(const char *name)
{
	if (!NameFits(name)) {
		return nullptr;
	}
	RcBinding *b = *FindBinding(name);
	return b ? b->value : nullptr;
}

void DestroyBindings(void)
{
	// Rotating left children up turns the tree into a chain freed in a loop.
	while (bindings) {
		RcBinding *b = bindings;
		// A left child becomes the root and takes the old root as its right child, handing over
		// its former right subtree. Once the root has no left child it is freed and its right
		// child follows.
		if (b->left) {
			bindings = b->left;
			b->left = bindings->right;
			bindings->right = b;
		} else {
			bindings = b->right;
			free(b);
		}
	}
}

//
// Reader
//

struct Reader {
	const char *text;
	size_t len;
	size_t pos;
	int depth;
	bool failed;  // the rest of the text is refused
};

bool IsBlank(char c)
{
	return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsDelimiter(char c)
{
	return IsBlank(c) || c == '(' || c == ')';
}

void SkipBlank(Reader &r)
{
	while (r.pos < r.len && IsBlank(r.text[r.pos])) {
		r.pos++;
	}
}

void SkipBlankAndComments(Reader &r)
{
	// A semicolon starts a comment only here, ahead of an expression; inside a token such as a;b
	// it is an ordinary character.
	SkipBlank(r);
	while (r.pos < r.len && r.text[r.pos] == ';') {
		while (r.pos < r.len && r.text[r.pos] != '\n') {
			r.pos++;
		}
		SkipBlank(r);
	}
}

Rcvar Fail(Reader &r)
{
	// Moving to the end stops further reading, and the flag tells this null from one that merely
	// ends a list.
	r.failed = true;
	r.pos = r.len;
	return nullptr;
}

// One token from the position: its start and length. Numbers, pointers and
// names all run to the next delimiter; "#f" and "#t" are two characters
// whatever follows; a string runs to its closing quote.
bool alrc_token(Reader &r, size_t *start, size_t *length)
{
	SkipBlank(r);
	const char *t = r.text;
	size_t p = r.pos;
	if (p >= r.len) {
		return false;
	}
	size_t end;
	char c = t[p];
	if (c == '\'' || c == '(' || c == ')') {
		end = p + 1;
	} else if (c == '#' && p + 1 < r.len && (t[p + 1] == 'f' || t[p + 1] == 't')) {
		// So #true reads as #t followed by the name rue.
		end = p + 2;
	} else if (c == '"') {
		// There are no escapes: the first quote after the opening one ends the string, even on a
		// later line.
		const void *close = memchr(t + p + 1, '"', r.len - p - 1);
		if (!close) {
			_alDebug(ALD_CONFIG, __FILE__, __LINE__, "unterminated string");
			Fail(r);
			return false;
		}
		end = static_cast<const char *>(close) - t + 1;
	} else {
		end = p;
		while (end < r.len && !IsDelimiter(t[end])) {
			end++;
		}
	}
	*start = p;
	*length = end - p;
	r.pos = end;
	return true;
}

bool AllOf(const char *tok, size_t len, const char *set)
{
	for (size_t i = 0; i < len; i++) {
		if (!strchr(set, tok[i])) {
			return false;
		}
	}
	return true;
}

Rcvar alrc_atom(Reader &r, const char *tok, size_t len)
{
	// A string's text lies between its quotes; any other token is its text.
	if (len > static_cast<size_t>(ALRC_MAXSTRLEN) + 2) {
		_alDebug(ALD_CONFIG, __FILE__, __LINE__, "token too long");
		return Fail(r);
	}
	// Holds the longest string, its two quotes and the terminator, which the check above ensures
	// is enough.
	char buf[ALRC_MAXSTRLEN + 3];
	memcpy(buf, tok, len);
	buf[len] = '\0';

	if (len == 2 && buf[0] == '#' && (buf[1] == 'f' || buf[1] == 't')) {
		return NewBool(buf[1] == 't');
	}
	bool isString = buf[0] == '"' && len >= 2 && buf[len - 1] == '"';
	for (size_t i = 0; isString && i < len; i++) {
		unsigned char ch = static_cast<unsigned char>(buf[i]);
		// Any byte that is neither printable nor blank means the token is no string; it ends up
		// below as a symbol, quotes included.
		isString = isgraph(ch) || IsBlank(buf[i]);
	}
	if (isString) {
		if (len - 2 > static_cast<size_t>(ALRC_MAXSTRLEN)) {
			return Fail(r);
		}
		return NewText(ALRC_STRING, buf + 1, len - 2);
	}
	if (len > static_cast<size_t>(ALRC_MAXSTRLEN)) {
		_alDebug(ALD_CONFIG, __FILE__, __LINE__, "token too long");
		return Fail(r);
	}
	if (len > 2 && buf[0] == '#' && buf[1] == 'p') {
		char *endp;
		errno = 0;
		// Base 0 takes decimal, octal and hexadecimal: #p0x10 gives address 16. Trailing
		// characters or overflow turn the token into a symbol further down.
		unsigned long long p = strtoull(buf + 2, &endp, 0);
		if (*endp == '\0' && errno == 0) {
			Rcvar v = NewValue(ALRC_POINTER);
			if (v) {
				v->data.p = reinterpret_cast<void *>(static_cast<uintptr_t>(p));
			}
			return v;
		}
	}
	// Tested before the float set, which contains the digits too. Thus 12 is an integer, while 1.5
	// and also -5 are floats.
	if (AllOf(buf, len, "0123456789")) {
		// Beyond the 32-bit range the value stays at its largest.
		int64_t n = 0;
		// Stopping at the first value past the range keeps n from overflowing: 99999999999 leaves
		// the loop at 9999999999 and is stored as 2147483647.
		for (size_t i = 0; i < len && n <= INT32_MAX; i++) {
			n = n * 10 + (buf[i] - '0');
		}
		Rcvar v = NewValue(ALRC_INTEGER);
		if (v) {
			v->data.i = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
		}
		return v;
	}
	if (AllOf(buf, len, "0123456789-.")) {
		Rcvar v = NewValue(ALRC_FLOAT);
		if (v) {
			v->data.f = strtof(buf, nullptr);
		}
		return v;
	}
	return NewText(ALRC_SYMBOL, buf, len);
}

Rcvar alrc_read(Reader &r)
{
	// A null result can mean that the text ended, that a closing parenthesis was consumed or that
	// reading failed; r.failed singles out the last.
	if (r.failed) {
		return nullptr;
	}
	SkipBlankAndComments(r);
	if (r.pos >= r.len) {
		return nullptr;
	}
	char c = r.text[r.pos];
	if (c == '\'') {
		r.pos++;
		if (++r.depth > kMaxNesting) {
			return Fail(r);
		}
		Rcvar x = alrc_read(r);
		r.depth--;
		if (r.failed) {
			return nullptr;
		}
		Rcvar cell = NewValue(ALRC_CONSCELL);
		Rcvar quote = NewText(ALRC_SYMBOL, "quote", 5);
		if (!cell || !quote) {
			return Fail(r);
		}
		// The quoted expression becomes the cdr itself, not a list of one element. quote_prim
		// receives that cdr as its arguments and returns it unchanged, so 'abc evaluates to the
		// symbol abc.
		cell->data.cell.car = quote;
		cell->data.cell.cdr = x;
		return cell;
	}
	if (c == '(') {
		r.pos++;
		if (++r.depth > kMaxNesting) {
			_alDebug(ALD_CONFIG, __FILE__, __LINE__, "lists nest too deep");
			return Fail(r);
		}
		// An empty list becomes one cell with a null car, which evaluates to nothing. A list cut
		// off by the end of the text, such as (a b, reads as if it were closed.
		Rcvar head = NewValue(ALRC_CONSCELL);
		if (!head) {
			return Fail(r);
		}
		Rcvar e = alrc_read(r);
		if (e) {
			head->data.cell.car = e;
			Rcvar tail = head;
			while ((e = alrc_read(r)) != nullptr) {
				Rcvar cell = NewValue(ALRC_CONSCELL);
				if (!cell) {
					return Fail(r);
				}
				cell->data.cell.car = e;
				tail->data.cell.cdr = cell;
				tail = cell;
			}
		}
		r.depth--;
		return r.failed ? nullptr : head;
	}
	if (c == ')') {
		r.pos++;
		return nullptr;
	}
	size_t start, len;
	if (!alrc_token(r, &start, &len)) {
		return nullptr;
	}
	return alrc_atom(r, r.text + start, len);
}

//
// Evaluator
//

Rcvar alrc_eval(Rcvar v);

Rcvar alrc_apply(Rcvar fn, Rcvar args)
{
	// Arguments arrive unevaluated, and a primitive decides for itself which of them to evaluate.
	if (fn->type == ALRC_PRIMITIVE) {
		return fn->data.proc ? fn->data.proc(args) : nullptr;
	}
	if (fn->type != ALRC_CONSCELL) {
		return nullptr;
	}
	// (anything (parameter ...) body)
	Rcvar rest = fn->data.cell.cdr;
	// After (define f '(fn (x) x)), the call (f 3) comes here with that list as fn: x is bound to
	// 3 and the body x gives 3. Only the first body expression is used.
	if (!rest || rest->type != ALRC_CONSCELL) {
		return nullptr;
	}
	Rcvar params = rest->data.cell.car;
	Rcvar bodyCell = rest->data.cell.cdr;
	Rcvar body = bodyCell && bodyCell->type == ALRC_CONSCELL ? bodyCell->data.cell.car : nullptr;

	Rcvar p = params;
	Rcvar a = args;
	// Stops at the shorter list, so surplus arguments are not evaluated. Each parameter is bound
	// before the next argument is evaluated, which can therefore refer to it.
	while (p && p->type == ALRC_CONSCELL && a && a->type == ALRC_CONSCELL) {
		Rcvar name = p->data.cell.car;
		if (name && name->type == ALRC_SYMBOL) {
			Rcvar value = alrc_eval(a->data.cell.car);
			if (value) {
				Bind(name->data.str, value);
			}
		}
		p = p->data.cell.cdr;
		a = a->data.cell.cdr;
	}
	Rcvar result = alrc_eval(body);
	// The result may be a parameter's own value. Unbind frees only the tree node, so the result
	// stays valid.
	for (p = params; p && p->type == ALRC_CONSCELL; p = p->data.cell.cdr) {
		Rcvar name = p->data.cell.car;
		if (name && name->type == ALRC_SYMBOL) {
			Unbind(name->data.str);
		}
	}
	return result;
}

Rcvar alrc_eval(Rcvar v)
{
	if (!v) {
		return nullptr;
	}
	switch (v->type) {
	case ALRC_CONSCELL: {
		// Only lists are charged. Past a limit the list yields null and evaluation goes on with
		// what follows; depth is given back after the call, while steps only add up.
		if (evalDepth >= kMaxEvalDepth || evalSteps >= kMaxEvalSteps) {
			_alDebug(ALD_CONFIG, __FILE__, __LINE__, "evaluation too deep or too long");
			return nullptr;
		}
		Rcvar head = v->data.cell.car;
		if (!head || head->type != ALRC_SYMBOL) {
			return nullptr;
		}
		Rcvar fn = Lookup(head->data.str);
		if (!fn) {
			_alDebug(ALD_CONFIG, __FILE__, __LINE__, "could not resolve %s", head->data.str);
			return nullptr;
		}
		evalDepth++;
		evalSteps++;
		Rcvar result = alrc_apply(fn, v->data.cell.cdr);
		evalDepth--;
		return result;
	}
	case ALRC_SYMBOL:
		return Lookup(v->data.str);
	// A bare pointer yields nothing, so (define p #p0x10) binds nothing; quoted as '#p0x10 it
	// passes through.
	case ALRC_POINTER:
		return nullptr;
	default:
		return v;
	}
}

//
// Primitives
//

Rcvar quote_prim(Rcvar args)
{
	return args;
}

Rcvar define_prim(Rcvar args)
{
	Rcvar symbol = rc_car(args);
	if (!symbol || symbol->type != ALRC_SYMBOL) {
		_alDebug(ALD_CONFIG, __FILE__, __LINE__, "define_prim fail");
		return nullptr;
	}
	// The name is taken as written but the value is evaluated, so a list or function body has to
	// be quoted to be stored.
	Rcvar value = alrc_eval(rc_car(rc_cdr(args)));
	if (!value || !Bind(symbol->data.str, value)) {
		return nullptr;
	}
	return value;
}

Rcvar and_prim(Rcvar args)
{
	for (Rcvar a = args; a && a->type == ALRC_CONSCELL; a = a->data.cell.cdr) {
		if (!alrc_eval(a->data.cell.car)) {
			return NewBool(false);
		}
	}
	return NewBool(true);
}

Rcvar load_ext_prim(Rcvar args)
{
	// The path is not evaluated, so it must be a literal string, not a name bound to one.
	Rcvar path = rc_car(args);
	if (!path || path->type != ALRC_STRING) {
		_alDebug(ALD_CONFIG, __FILE__, __LINE__, "syntax error: load_ext_prim passed type is 0x%x", rc_type(path));
		return nullptr;
	}
	return NewBool(_alLoadDL(path->data.str));
}

void BindPrimitive(const char *name, RcPrimitive proc)
{
	Rcvar v = NewValue(ALRC_PRIMITIVE);
	if (v) {
		v->data.proc = proc;
		Bind(name, v);
	}
}

// Reads $HOME/.openalrc whole, trailing line feeds cut: null when there is
// no home, the name does not fit or the file cannot be read.
char *ReadUserFile(void)
{
	const char *home = getenv("HOME");
	if (!home) {
		return nullptr;
	}
	char path[4096];
	int n = snprintf(path, sizeof(path), "%s/.%s", home, "openalrc");
	if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
		return nullptr;
	}
	// Only a regular file is read, and opening never waits: a named pipe or
	// a device there would hold every device opening up for ever.
	const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0) {
		return nullptr;
	}
	// Asking the open descriptor rather than the path makes the answer apply to the very file that
	// is read.
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > 0x7FFFFFFF) {
		close(fd);
		return nullptr;
	}
	size_t size = static_cast<size_t>(st.st_size);
	char *text = static_cast<char *>(malloc(size + 1));
	if (!text) {
		close(fd);
		return nullptr;
	}
	size_t got = 0;
	// A read may deliver less than asked or be interrupted. A file that has shrunk ends the loop
	// early, which is why got, not size, marks the end of the text.
	while (got < size) {
		const ssize_t n = read(fd, text + got, size - got);
		if (n < 0 && errno == EINTR) {
			continue;
		}
		if (n <= 0) {
			break;
		}
		got += static_cast<size_t>(n);
	}
	close(fd);
	while (got > 0 && text[got - 1] == '\n') {
		got--;
	}
	text[got] = '\0';
	return text;
}

}  // namespace

//
// Value table
//

Rcvar _alRcTreeAlloc(void)
{
	std::lock_guard<std::recursive_mutex> lock(configLock);
	if (freeSlots == 0) {
		// The table grows from 0 to 1, 3, 7 and so on. Nothing is updated until realloc has
		// succeeded.
		size_t grown = tableSize * 2 + 1;
		Rcvar *table = static_cast<Rcvar *>(realloc(valueTable, grown * sizeof(Rcvar)));
		if (!table) {
			return nullptr;
		}
		for (size_t i = tableSize; i < grown; i++) {
			table[i] = nullptr;
		}
		freeSlots += grown - tableSize;
		valueTable = table;
		tableSize = grown;
	}
	while (valueTable[freeHint]) {
		freeHint++;
	}
	Rcvar v = static_cast<Rcvar>(calloc(1, sizeof(RcValue)));
	if (!v) {
		return nullptr;
	}
	// The slot is claimed only once the memory is there, so a failed calloc leaves the counts
	// correct.
	v->slot = static_cast<uint32_t>(freeHint);
	valueTable[freeHint] = v;
	freeSlots--;
	freeHint++;
	return v;
}

void _alRcTreeFree(Rcvar value)
{
	std::lock_guard<std::recursive_mutex> lock(configLock);
	while (value) {
		// The next cell is read before this one is freed. The tree must not share cells or still
		// be bound to a name, as either would leave pointers to freed memory.
		Rcvar next = nullptr;
		if (value->type == ALRC_CONSCELL) {
			_alRcTreeFree(value->data.cell.car);
			next = value->data.cell.cdr;
		}
		ReleaseSlot(value);
		value = next;
	}
}

void _alRcTreeDestroyAll(void)
{
	std::lock_guard<std::recursive_mutex> lock(configLock);
	// Each value has its own slot, so a flat walk frees them without following lists, and shared
	// cells are freed once. Bindings are not touched here; _alDestroyConfig drops them first.
	for (size_t i = 0; i < tableSize; i++) {
		free(valueTable[i]);
	}
	free(valueTable);
	valueTable = nullptr;
	tableSize = 0;
	freeSlots = 0;
	freeHint = 0;
}

//
// Entry points
//

Rcvar _alEvalStr(const char *text)
{
	if (!text) {
		return nullptr;
	}
	EvalScope scope;
	Reader r{text, strlen(text), 0, 0, false};
	Rcvar result = nullptr;
	for (;;) {
		SkipBlankAndComments(r);
		if (r.pos >= r.len) {
			break;
		}
		Rcvar expr = alrc_read(r);
		if (r.failed) {
			return nullptr;
		}
		// Each expression is evaluated before the next is read, so a later syntax error returns
		// null but leaves earlier definitions in force.
		result = alrc_eval(expr);
	}
	return result;
}

Rcvar rc_eval(const char *text)
{
	return _alEvalStr(text);
}

Rcvar _alDefine(const char *name, Rcvar value)
{
	EvalScope scope;
	// A symbol stands for its binding here, and a list is applied as a call. On success the caller
	// gets back the value passed in, not the stored copy.
	Rcvar result = alrc_eval(value);
	if (!result || !Bind(name, result)) {
		return nullptr;
	}
	return value;
}

Rcvar rc_define(const char *name, Rcvar value)
{
	return _alDefine(name, value);
}

Rcvar _alGlobalBinding(const char *name)
{
	std::lock_guard<std::recursive_mutex> lock(configLock);
	// The pointer stays usable after the unlock, because a rebound name leaves its old value in
	// the table until shutdown.
	return Lookup(name);
}

Rcvar rc_lookup(const char *name)
{
	return _alGlobalBinding(name);
}

ALboolean _alGetGlobalScalar(const char *name, RcType type, void *out)
{
	std::lock_guard<std::recursive_mutex> lock(configLock);
	Rcvar v = Lookup(name);
	// Each refusal comes before out is written, so a default the caller has put there survives.
	if (!v || !out) {
		return 0;
	}
	if (v->type != ALRC_INTEGER && v->type != ALRC_FLOAT && v->type != ALRC_BOOL) {
		return 0;
	}
	switch (type) {
	case ALRC_INTEGER:
		*static_cast<int32_t *>(out) = v->type == ALRC_BOOL ? v->data.b : rc_toint(v);
		return 1;
	case ALRC_FLOAT:
		*static_cast<float *>(out) = v->type == ALRC_BOOL ? v->data.b : rc_tofloat(v);
		return 1;
	case ALRC_BOOL:
		*static_cast<uint8_t *>(out) = v->type == ALRC_BOOL ? v->data.b : static_cast<uint8_t>(rc_toint(v));
		return 1;
	default:
		return 0;
	}
}

ALboolean _alGetGlobalVector(const char *name, RcType type, ALuint count, void *out)
{
	std::lock_guard<std::recursive_mutex> lock(configLock);
	if (!out || (type != ALRC_INTEGER && type != ALRC_FLOAT)) {
		return 0;
	}
	Rcvar list = Lookup(name);
	if (!list || list->type != ALRC_CONSCELL) {
		return 0;
	}
	for (ALuint i = 0; i < count; i++, list = list->data.cell.cdr) {
		// A short list fails, but what was stored stays: with a count of 3 and the list (1 2), two
		// entries are written before 0 is returned. Elements beyond count are ignored.
		if (!list || list->type != ALRC_CONSCELL) {
			return 0;
		}
		Rcvar e = list->data.cell.car;
		if (!e || (e->type != ALRC_INTEGER && e->type != ALRC_FLOAT)) {
			return 0;
		}
		if (type == ALRC_INTEGER) {
			static_cast<int32_t *>(out)[i] = rc_toint(e);
		} else {
			static_cast<float *>(out)[i] = rc_tofloat(e);
		}
	}
	return 1;
}

ALboolean _alParseConfig(void)
{
	EvalScope scope;
	parsed = true;
	// The primitives come first, since the built-in text already calls define.
	BindPrimitive("and", and_prim);
	BindPrimitive("define", define_prim);
	BindPrimitive("load-extension", load_ext_prim);
	BindPrimitive("quote", quote_prim);

	if (!_alEvalStr(kBuiltinConfig)) {
		_alDebug(ALD_CONFIG, __FILE__, __LINE__, "Invalid default");
		return 0;
	}
	char *text = ReadUserFile();
	// Without a user file the result is 0, yet the built-in values stay bound.
	if (!text) {
		return 0;
	}
	Rcvar result = _alEvalStr(text);
	free(text);
	// The last expression decides the result: a file ending in one that yields nothing returns 0,
	// though its earlier definitions hold.
	return result != nullptr;
}

void _alDestroyConfig(void)
{
	std::lock_guard<std::recursive_mutex> lock(configLock);
	DestroyBindings();
	_alRcTreeDestroyAll();
	parsed = false;
}

ALboolean _alConfigParsed(void)
{
	std::lock_guard<std::recursive_mutex> lock(configLock);
	return parsed;
}

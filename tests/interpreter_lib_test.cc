/*
 * Assembles small scripts, runs them in the interpreter and checks the library opcodes for
 * tokenizing, key handlers, dialogues and file names. run() returns the finished program still
 * loaded, so a test can read its flags and stack, and fatal errors are recognised by the error
 * flag together with the text caught in mLog. gHook lets a test put its own code behind one
 * opcode, to look at values or push unusual ones. Dialogues, key handlers and dialogue settings
 * are global and outlast a program, so tests and TearDown must quit or free what they opened.
 */
#include "interpreter_lib.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "dialog.h"
#include "int_assembler.h"
#include "interpreter.h"

namespace {

constexpr uint16_t OP_SAY_QUIT = 0x804C;
constexpr uint16_t OP_SAY_START = 0x804E;
constexpr uint16_t OP_SAY_END = 0x804D;
// Judged by the dialogue they build, OP_SAY_OPTION adds a reply, given its name and text, and
// OP_SAY_REPLY adds an option to the current reply, either with a reply name to go to or with a
// procedure number.
constexpr uint16_t OP_SAY_OPTION = 0x8052;
constexpr uint16_t OP_SAY_REPLY = 0x8053;
constexpr uint16_t OP_SAY_GO_TO_REPLY = 0x8051;
constexpr uint16_t OP_SAY_REPLY_WINDOW = 0x8055;
constexpr uint16_t OP_SAY_OPTION_WINDOW = 0x8056;
constexpr uint16_t OP_SAY_SCROLL_UP = 0x8058;
constexpr uint16_t OP_SAY_SCROLL_DOWN = 0x8059;
constexpr uint16_t OP_SAY_OPTION_COLOR = 0x805B;
constexpr uint16_t OP_SAY_RESTART = 0x805D;
constexpr uint16_t OP_SAY_GET_LAST_POS = 0x805E;
constexpr uint16_t OP_SAY_MESSAGE_TIMEOUT = 0x8061;
constexpr uint16_t OP_FILL_WIN = 0x8068;
constexpr uint16_t OP_FILL_WIN_3X3 = 0x806A;
constexpr uint16_t OP_DISPLAY = 0x806B;
constexpr uint16_t OP_DISPLAY_GFX = 0x806C;
constexpr uint16_t OP_DISPLAY_RAW = 0x806D;
constexpr uint16_t OP_LOAD_PALETTE_TABLE = 0x806E;
constexpr uint16_t OP_PRINT_RECT = 0x8074;
constexpr uint16_t OP_SET_TEXT_COLOR = 0x8077;
constexpr uint16_t OP_PLAY_MOVIE = 0x807A;
constexpr uint16_t OP_PLAY_MOVIE_RECT = 0x807C;
constexpr uint16_t OP_ADD_REGION = 0x807F;
constexpr uint16_t OP_MOUSE_SHAPE = 0x808F;
constexpr uint16_t OP_SET_GLOBAL_MOUSE_FUNC = 0x8091;
constexpr uint16_t OP_ADD_KEY = 0x8096;
constexpr uint16_t OP_DELETE_KEY = 0x8097;
constexpr uint16_t OP_SET_ONE_OPT_PAUSE = 0x809E;
constexpr uint16_t OP_SELECT_FILE_LIST = 0x809F;
constexpr uint16_t OP_TOKENIZE = 0x80A0;
constexpr uint16_t OP_TEST_HOOK = 0x82E4;

// What OP_TEST_HOOK does in the current test. It is cleared before and after each test because a
// lambda may hold references to locals that are gone by then, as the one in tokenize() does.
std::function<void(Program *)> gHook;

void opTestHook(Program *program)
{
    // Calling an empty std::function would throw.
    if (gHook) {
        gHook(program);
    }
}

class InterpreterLibTest : public testing::Test {
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            registered = true;
        }
        interpreterRegisterOpcode(OP_TEST_HOOK, opTestHook);
        gHook = nullptr;
    }

    void TearDown() override
    {
        // Depth is -1 when no dialogue is open. The stack of dialogues is shared by all programs,
        // so one left open would shift the depths the next test expects.
        while (_dialogGetDialogDepth() != -1) {
            _dialogQuit();
        }
        for (Program *program : mPrograms) {
            programFree(program);
        }
        gHook = nullptr;
    }

    // mPrograms owns the result and TearDown frees it, so a test that frees a program itself must
    // also take it out of the list. The null check is an EXPECT because gtest's ASSERT macros need
    // a function returning void.
    Program *run(const IntAssembler &assembler)
    {
        Program *program = assembler.load();
        EXPECT_NE(program, nullptr);
        mPrograms.push_back(program);
        _interpret(program, -1);
        return program;
    }

    static bool failed(Program *program)
    {
        return (program->flags & PROGRAM_FLAG_ERROR) != 0;
    }

    // Tokens until the opcode gives the int 0, at most 10.
    std::vector<std::string> tokenize(const std::string &source)
    {
        std::vector<std::string> tokens;
        gHook = [&](Program *program) {
            ProgramValue value = programStackPopValue(program);
            // The limit of 10 ends the script's loop even if the opcode kept giving the same token
            // again and again.
            bool done = !value.isString() || tokens.size() >= 10;
            if (!done) {
                tokens.push_back(programGetString(program, value.opcode, value.integerValue));
            }
            // The script branches on this: 0 asks for another token, 1 leaves the loop.
            programStackPushInteger(program, done ? 1 : 0);
        };

        IntAssembler a;
        IntAssembler::Label loop = a.newLabel();
        IntAssembler::Label next = a.newLabel();
        IntAssembler::Label end = a.newLabel();
        // The int 0 as second argument asks for the first token.
        a.op(OP_TOKENIZE, { source.c_str(), 0, ',' });
        // The hook consumes its copy of the token, so the original is still on the stack for the
        // next call.
        a.bind(loop).op(OP_DUP).op(OP_TEST_HOOK).jumpIfEmpty(next).jump(end);
        // The stack holds just the last token here. Pushing the source and swapping puts them in
        // argument order: source, previous token, separator.
        a.bind(next).push(source.c_str()).op(OP_SWAP).push(',').op(OP_TOKENIZE).jump(loop);
        a.bind(end).op(OP_STOP_PROGRAM);
        Program *program = run(a);
        EXPECT_FALSE(failed(program)) << mLog.text();
        return tokens;
    }

    DebugCapture mLog;
    std::vector<Program *> mPrograms;
};

TEST_F(InterpreterLibTest, TokenizeGoesOnFromTheLastToken)
{
    using Tokens = std::vector<std::string>;
    // An empty token between two separators is still a string, so it does not end the loop; only
    // the int 0 does.
    EXPECT_EQ(tokenize("a,b,,c"), Tokens({ "a", "b", "", "c" }));
    // The repeated x shows that the place is remembered: searching for the text "x" would find the
    // first one each time and give y again.
    EXPECT_EQ(tokenize("x,y,x,z"), Tokens({ "x", "y", "x", "z" }));
    EXPECT_EQ(tokenize(""), Tokens({ "" }));
    EXPECT_EQ(tokenize("one"), Tokens({ "one" }));
    // Two separators bound three tokens, all of them empty.
    EXPECT_EQ(tokenize(",,"), Tokens({ "", "", "" }));
}

TEST_F(InterpreterLibTest, TokenizeWithAnotherProgramsTokenSearchesTheSource)
{
    // Not the token last given for this text: found by search, and a token not there ends.
    struct Case {
        // The token passed as the second argument, though this program was never given it by an
        // earlier call.
        const char *previous;
        int expectString;
        // Null when the int 0 is expected, since there is no text to compare.
        const char *token;
    };

    // After b comes c; q is not in the source; c is there but is the last token. The last two both
    // give the int 0.
    const Case cases[] = { { "b", 1, "c" }, { "q", 0, nullptr }, { "c", 0, nullptr } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.previous);
        IntAssembler a;
        a.op(OP_TOKENIZE, { "a,b,c", c.previous, ',' }).op(OP_STOP_PROGRAM);
        Program *program = run(a);
        // Asserted because the next line reads slot 0 of the stack.
        ASSERT_EQ(program->stack.count, 1);
        ProgramValue value = program->stack.values[0];
        if (c.expectString) {
            ASSERT_TRUE(value.isString());
            EXPECT_STREQ(programGetString(program, value.opcode, value.integerValue), c.token);
        } else {
            EXPECT_TRUE(value.isInt());
            EXPECT_EQ(value.integerValue, 0);
        }
    }
}

TEST_F(InterpreterLibTest, OpcodeTypeErrorsAreFatalWithTheirMessages)
{
    // One failing opcode with its arguments in push order, so the last one listed is the first one
    // popped.
    struct Case {
        const char *message;
        std::function<void(IntAssembler &)> code;
    };

    const Case cases[] = {
        { "Key out of range",
            [](IntAssembler &a) {
                // 256 is one above the highest key, and the -2 of the next case is one below -1,
                // the number that stands for the generic handler.
                a.op(OP_ADD_KEY, { 256, 0 });
            } },
        { "Key out of range", [](IntAssembler &a) { a.op(OP_DELETE_KEY, { -2 }); } },
        { "Error, invalid arg 2 to tokenize. (only accept 0 for int value)",
            [](IntAssembler &a) {
                // As an int the second argument may only be 0, which means "from the start"; the
                // float in the next case fails with the other message.
                a.op(OP_TOKENIZE, { "a", 1, ',' });
            } },
        { "Error, invalid arg 2 to tokenize. (string)",
            [](IntAssembler &a) {
                a.op(OP_TOKENIZE, { "a", 1.0f, ',' });
            } },
        { "Invalid red value given to fillwin",
            [](IntAssembler &a) {
                // The first value pushed is red, so it is the 2 that is refused.
                a.op(OP_FILL_WIN, { 2, 0, 1 });
            } },
        { "Invalid type given to settextcolor",
            [](IntAssembler &a) {
                a.op(OP_SET_TEXT_COLOR, { 1, 0, 0 });
            } },
        { "Invalid arg 3 given to printrect, expecting int",
            [](IntAssembler &a) { a.op(OP_PRINT_RECT, { 3 }); } },  // before the value is popped
        { "addregion call without enough points!",
            [](IntAssembler &a) { a.op(OP_ADD_REGION, { 1 }); } },
        { "Unnamed regions not allowed",
            [](IntAssembler &a) {
                // The last value is the count: six coordinates make three points, and no name is
                // left over. The case before it has a count of 1, too small for any region.
                a.op(OP_ADD_REGION, { 1, 2, 3, 4, 5, 6, 6 });
            } },
        { "setglobalmousefunc not defined",
            [](IntAssembler &a) { a.op(OP_SET_GLOBAL_MOUSE_FUNC); } },
        { "Invalid type given to sayoptioncolor",
            [](IntAssembler &a) {
                // The int 1 in the middle is refused. 1.0f, 0.5f and the int 0 are accepted, as
                // SayRepliesOptionsAndSettings shows.
                a.op(OP_SAY_OPTION_COLOR, { 1.0f, 1, 0 });
            } },
        { "Invalid arg 2 to sayOption",
            [](IntAssembler &a) {
                a.op(OP_SAY_REPLY, { "text", 1.0f });
            } },
        { "sayMsgTimeout:  invalid var type passed.",
            [](IntAssembler &a) { a.op(OP_TEST_HOOK).op(OP_SAY_MESSAGE_TIMEOUT); } },
    };
    // Only the last case runs this. It replaces the type tag of an int by hand, so that
    // sayMsgTimeout meets a value that is none of the usual types.
    gHook = [](Program *program) {
        ProgramValue value(5);
        value.opcode = 0x4000;
        programStackPushValue(program, value);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Two cases expect the same message, so text left from an earlier one could make a later
        // one pass.
        mLog.clear();
        IntAssembler a;
        c.code(a);
        a.op(OP_STOP_PROGRAM);
        Program *program = run(a);
        EXPECT_TRUE(failed(program));
        EXPECT_TRUE(mLog.contains(c.message)) << mLog.text();
    }
}

TEST_F(InterpreterLibTest, KeyHandlersAndTheirCleanUp)
{
    IntAssembler a;
    // Gives the procedure's number before its body exists, so it can be used as an argument. The
    // body comes after the stop opcode and runs only when the key handler calls it.
    int handler = a.procedure("handler");
    a.op(OP_ADD_KEY, { 'a', handler }).op(OP_ADD_KEY, { 'b', 0 }).op(OP_STOP_PROGRAM);
    a.beginProcedure("handler").endProcedure();
    Program *program = run(a);
    ASSERT_FALSE(failed(program)) << mLog.text();

    // True means that a handler took the key, false that it is left to the game.
    EXPECT_TRUE(intLibDoInput('a'));
    EXPECT_TRUE(intLibDoInput('b'));  // procedure 0 swallows the key
    // No handler was added for c, and the next two keys lie outside 0 to 255.
    EXPECT_FALSE(intLibDoInput('c'));
    EXPECT_FALSE(intLibDoInput(256));
    EXPECT_FALSE(intLibDoInput(-1));

    // The generic handler takes every key 0 to 255 whatever the table holds.
    IntAssembler generic;
    // Key -1 sets the generic handler instead of an entry for one key; its procedure 0 swallows
    // keys just as it does for b.
    generic.op(OP_ADD_KEY, { -1, 0 }).op(OP_STOP_PROGRAM);
    Program *genericProgram = run(generic);
    // The cast gives the braced list a single element type, without which the loop would not
    // compile. c was refused above and is now taken.
    for (int key : { 0, (int)'c', 255 }) {
        EXPECT_TRUE(intLibDoInput(key)) << key;
    }
    EXPECT_FALSE(intLibDoInput(256));

    // Freed programs give their keys back to the game.
    for (Program *freed : { genericProgram, program }) {
        programFree(freed);
        // Without this TearDown would free the program a second time.
        mPrograms.erase(std::find(mPrograms.begin(), mPrograms.end(), freed));
    }
    for (int key : { 'a', 'b', 'c' }) {
        EXPECT_FALSE(intLibDoInput(key)) << key;
    }
}

TEST_F(InterpreterLibTest, SayDialogueLimitsAndExitPoints)
{
    IntAssembler four;
    for (int index = 0; index < 4; index++) {
        four.op(OP_SAY_START);
    }
    four.op(OP_STOP_PROGRAM);
    Program *program = run(four);
    EXPECT_FALSE(failed(program));
    // Depth counts from 0, so four open dialogues give 3, the highest there is.
    EXPECT_EQ(_dialogGetDialogDepth(), 3);

    // A different program, yet it fails on its first start: the limit of four holds for all
    // programs together.
    IntAssembler fifth;
    fifth.op(OP_SAY_START).op(OP_STOP_PROGRAM);
    EXPECT_TRUE(failed(run(fifth)));
    EXPECT_TRUE(mLog.contains("Error starting dialog."));

    IntAssembler quitAndStart;
    // The quit makes room for one start, so the depth is back at 3 and no error is raised.
    quitAndStart.op(OP_SAY_QUIT).op(OP_SAY_START).op(OP_STOP_PROGRAM);
    EXPECT_FALSE(failed(run(quitAndStart)));
    // The next two scripts need an empty stack, or their start would be one too many.
    while (_dialogGetDialogDepth() != -1) {
        _dialogQuit();
    }

    // Quitting unrestarted gives reply 1, line 0; a restart makes it 0.
    IntAssembler plain;
    plain.op(OP_SAY_START).op(OP_SAY_QUIT).op(OP_SAY_GET_LAST_POS).op(OP_STOP_PROGRAM);
    program = run(plain);
    ASSERT_EQ(program->stack.count, 1);
    // The position packs the reply above the low 16 bits and the line into them: 1 * 65536 + 0.
    EXPECT_EQ(program->stack.values[0].integerValue, 65536);

    IntAssembler restarted;
    restarted.op(OP_SAY_START).op(OP_SAY_RESTART).op(OP_SAY_QUIT).op(OP_SAY_GET_LAST_POS);
    restarted.op(OP_STOP_PROGRAM);
    program = run(restarted);
    ASSERT_EQ(program->stack.count, 1);
    EXPECT_EQ(program->stack.values[0].integerValue, 0);
}

TEST_F(InterpreterLibTest, SayRepliesOptionsAndSettings)
{
    // Without a current reply a procedure option fails and a text option is dropped.
    IntAssembler noReply;
    // The text option to "next" passes without an error, so the failure comes from the second one,
    // with procedure 3.
    noReply.op(OP_SAY_START).op(OP_SAY_REPLY, { "go", "next" }).op(OP_SAY_REPLY, { "run", 3 });
    noReply.op(OP_STOP_PROGRAM);
    EXPECT_TRUE(failed(run(noReply)));
    EXPECT_TRUE(mLog.contains("Error setting option."));
    // The failed program leaves its dialogue open.
    _dialogQuit();

    IntAssembler a;
    a.op(OP_SAY_START);
    // Adding a reply makes it the current one, so both options that follow go to First, and none
    // to second.
    a.op(OP_SAY_OPTION, { "First", "Hello." }).op(OP_SAY_REPLY, { "Next", "second" });
    a.op(OP_SAY_REPLY, { "Run", 7 });
    a.op(OP_SAY_OPTION, { "second", "Bye." });
    // Found although the reply was added as "First": names are compared without regard to case.
    // This makes reply 0 current again.
    a.op(OP_SAY_GO_TO_REPLY, { "FIRST" });
    a.op(OP_SAY_OPTION_COLOR, { 1.0f, 0.5f, 0 });
    a.op(OP_SAY_MESSAGE_TIMEOUT, { 300 });
    // Placed last because it is fatal: everything before it has taken effect by then, and the
    // dialogue stays open for the checks below.
    a.op(OP_SAY_GO_TO_REPLY, { "third" });
    a.op(OP_STOP_PROGRAM);
    Program *program = run(a);
    EXPECT_TRUE(failed(program));
    EXPECT_TRUE(mLog.contains("Error during goto, couldn't find reply target third"));

    const Dialog *dialog = dialogGetTop();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->replyCount, 2);
    // Still the reply chosen by the goto to FIRST; the failed goto left it alone.
    EXPECT_EQ(dialog->currentReply, 0);
    ASSERT_EQ(dialog->replies[0].optionCount, 2);
    EXPECT_EQ(dialog->replies[0].options[0].kind, DIALOG_OPTION_TEXT);
    // The option's second argument, the name of the reply it leads to, not the text "Next".
    EXPECT_STREQ(dialog->replies[0].options[0].string, "second");
    EXPECT_EQ(dialog->replies[0].options[1].kind, DIALOG_OPTION_PROCEDURE);
    EXPECT_EQ(dialog->replies[0].options[1].procedure, 7);
    // Colour parts are scaled to 0 to 31 and cut off: 1.0 gives 31, while 0.5 gives 15.5 and so
    // 15.
    EXPECT_EQ(gDialogOptionColorR, 31);
    EXPECT_EQ(gDialogOptionColorG, 15);
    EXPECT_EQ(gDialogOptionColorB, 0);
    EXPECT_EQ(_TimeOut, 300);

    // One-option pause: bit 8 of the media flag, starting from 2.
    IntAssembler pause;
    pause.op(OP_SET_ONE_OPT_PAUSE, { 0 }).op(OP_STOP_PROGRAM);
    run(pause);
    // The argument works in reverse: 0 sets the bit, 2 | 8 = 10, and 1 clears it again, 10 & ~8 =
    // 2.
    EXPECT_EQ(_dialogGetMediaFlag(), 10);
    IntAssembler resume;
    resume.op(OP_SET_ONE_OPT_PAUSE, { 1 }).op(OP_STOP_PROGRAM);
    run(resume);
    EXPECT_EQ(_dialogGetMediaFlag(), 2);
}

// A dialogue outlives the program that started it only as text: a procedure option chosen later
// must not call into the freed program.
TEST_F(InterpreterLibTest, OpenDialoguesForgetTheirFreedProgram)
{
    IntAssembler a;
    a.op(OP_SAY_START).op(OP_SAY_START).op(OP_STOP_PROGRAM);
    // Loaded without run(), which would also put it in mPrograms and have TearDown free it again.
    Program *program = a.load();
    _interpret(program, -1);
    ASSERT_EQ(_dialogGetDialogDepth(), 1);
    ASSERT_EQ(dialogGetTop()->program, program);
    programFree(program);
    // Both levels have to be checked, the top one here and the lower one after the quit, since the
    // program started each of them.
    EXPECT_EQ(dialogGetTop()->program, nullptr);
    _dialogQuit();
    EXPECT_EQ(dialogGetTop()->program, nullptr);
}

TEST_F(InterpreterLibTest, SayEndWithoutRepliesDoesNotWait)
{
    IntAssembler a;
    a.op(OP_SAY_START).op(OP_SAY_END).op(OP_STOP_PROGRAM);
    Program *program = run(a);
    EXPECT_FALSE(failed(program));
    // With no reply to show there is nothing to wait for, yet the dialogue itself stays open until
    // the quit below.
    EXPECT_EQ(program->flags & PROGRAM_FLAG_WAITING, 0);

    // The dialogue's wait check holds while one is open and ends the slice each time.
    EXPECT_NE(intLibCheckDialog(program), 0);
    EXPECT_NE(program->flags & PROGRAM_FLAG_LEAVE_SLICE, 0);
    _dialogQuit();
    EXPECT_EQ(intLibCheckDialog(program), 0);
}

// The scroll opcodes copy image names while they still pop: a fatal error at any pop leaves
// nothing allocated behind (the leak checker would tell).
TEST_F(InterpreterLibTest, SayScrollArgumentsAreCheckedWithoutLeaks)
{
    // For the scroll opcodes the pushes are id, value and then args 1 to 4, so arg 4 is popped
    // first and the id last. An error in arg 1 or later in the popping therefore comes when names
    // may already have been copied.
    struct Case {
        uint16_t opcode;
        std::function<void(IntAssembler &)> args;  // in push order
        const char *fatal;                         // null: accepted
    };

    const Case cases[] = {
        { OP_SAY_SCROLL_UP,
            [](IntAssembler &a) { a.push(1).push(2).push(0).push(0).push(0).push(1.0f); },
            "Invalid arg 4 given to sayscrollup" },
        { OP_SAY_SCROLL_DOWN,
            [](IntAssembler &a) { a.push(1).push(2).push(0).push(0).push(0).push(5); },
            "Invalid arg 4 given to sayscrolldown" },
        { OP_SAY_SCROLL_UP,
            [](IntAssembler &a) { a.push(1).push(2).push(0).push(0).push(7).push("up4.frm"); },
            "Invalid arg 3 given to sayscrollup" },
        { OP_SAY_SCROLL_DOWN,
            [](IntAssembler &a) {
                // -1 is refused as arg 2, though the next case shows it accepted as arg 4. Two
                // names have been copied when this error strikes.
                a.push(1).push(2).push(0).push(-1).push("d3.frm").push("d4.frm");
            },
            "Invalid arg 2 given to sayscrolldown" },
        { OP_SAY_SCROLL_UP,
            [](IntAssembler &a) {
                a.push(1).push(2).push(3).push("u2.frm").push("u3.frm").push(-1);
            },
            "Invalid arg 1 given to sayscrollup" },
        // Every image copied, then the pops of the value and the id fail.
        { OP_SAY_SCROLL_DOWN,
            [](IntAssembler &a) { a.push("a.frm").push("b.frm").push("c.frm").push("d.frm"); },
            "programStackPopValue: Stack underflow." },
        { OP_SAY_SCROLL_UP,
            [](IntAssembler &a) {
                // The string in the id's place is noticed only at the sixth pop, after all four
                // names were copied.
                a.push("id").push(2).push("a.frm").push("b.frm").push("c.frm").push("d.frm");
            },
            "integer expected, got 9001" },
        { OP_SAY_SCROLL_UP,
            [](IntAssembler &a) { a.push(1).push(2).push("a.frm").push(0).push(1.5f).push(0); },
            nullptr },
        { OP_SAY_SCROLL_DOWN,
            [](IntAssembler &a) {
                // All four images given; the case before it leaves out some of them by passing a
                // number instead.
                a.push(1).push(2).push("a.frm").push("b.frm").push("c.frm").push("d.frm");
            },
            nullptr },
        { OP_SAY_REPLY_WINDOW, [](IntAssembler &a) { a.push(1).push(2).push(3).push(4).push(5); },
            "Invalid arg 5 given to sayreplywindow" },
        { OP_SAY_OPTION_WINDOW,
            [](IntAssembler &a) { a.push(1).push(2).push(3).push(4).push(1.0f); },
            "Invalid arg 5 given to sayoptionwindow" },
        { OP_SAY_OPTION_WINDOW,
            [](IntAssembler &a) { a.push("x").push(2).push(3).push(4).push("back.frm"); },
            "integer expected, got 9001" },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.fatal != nullptr ? c.fatal : "accepted");
        mLog.clear();
        IntAssembler a;
        c.args(a);
        a.op(c.opcode).op(OP_STOP_PROGRAM);
        Program *program = run(a);
        EXPECT_EQ(failed(program), c.fatal != nullptr) << mLog.text();
        if (c.fatal != nullptr) {
            // The closing newline makes this match the whole message, so an error with more text
            // after it would not pass.
            EXPECT_TRUE(mLog.contains(std::string("Error during execution: ") + c.fatal + "\n"))
                << mLog.text();
        }
    }
    // The accepted cases leave their scroll settings in the dialogue layer, which is closed once
    // after the loop.
    _dialogClose();
}

// File names from scripts stay inside the game's folders: each opcode logs the refusal and then
// goes the way it goes for a file that does not exist.
TEST_F(InterpreterLibTest, FileNamesThatLeaveTheGameFoldersAreRefused)
{
    // Each opcode is tried with each name, 11 times 5 runs. The name member is the opcode's name
    // as the log prints it.
    struct Case {
        uint16_t opcode;
        const char *name;
        std::function<void(IntAssembler &, const char *)> args;  // in push order
        const char *fatal;                                       // null: the program goes on
    };

    const Case cases[] = {
        { OP_LOAD_PALETTE_TABLE, "loadpalettetable",
            [](IntAssembler &a, const char *file) { a.push(file); },
            "color: color table not found" },
        { OP_FILL_WIN_3X3, "fillwin3x3", [](IntAssembler &a, const char *file) { a.push(file); },
            "cannot load 3x3 file '" },
        { OP_DISPLAY, "display", [](IntAssembler &a, const char *file) { a.push(file); }, nullptr },
        { OP_DISPLAY_RAW, "displayraw", [](IntAssembler &a, const char *file) { a.push(file); },
            nullptr },
        { OP_DISPLAY_GFX, "displaygfx",
            [](IntAssembler &a, const char *file) { a.push(file).push(0).push(0).push(8).push(8); },
            nullptr },
        { OP_PLAY_MOVIE, "playmovie", [](IntAssembler &a, const char *file) { a.push(file); },
            "Error playing movie" },
        { OP_PLAY_MOVIE_RECT, "playmovierect",
            [](IntAssembler &a, const char *file) { a.push(file).push(0).push(0).push(8).push(8); },
            "Error playing movie" },
        { OP_MOUSE_SHAPE, "mouseshape",
            [](IntAssembler &a, const char *file) { a.push(file).push(0).push(0); },
            "Error loading mouse shape." },
        { OP_SAY_REPLY_WINDOW, "sayreplywindow",
            [](IntAssembler &a, const char *file) { a.push(0).push(0).push(8).push(8).push(file); },
            nullptr },
        { OP_SAY_SCROLL_DOWN, "sayscrolldown",
            [](IntAssembler &a, const char *file) {
                // The file is arg 1, the last of the four images to be popped; the zeros after it
                // stand for no image.
                a.push(1).push(2).push(file).push(0).push(0).push(0);
            },
            nullptr },
        // The pick is the int 0, as for a pattern that matches nothing.
        { OP_SELECT_FILE_LIST, "selectfilelist",
            [](IntAssembler &a, const char *file) { a.push("Pick").push(file); }, nullptr },
    };
    // Both slash styles are covered, and both ways of leaving: climbing up and starting from a
    // root or drive. The second name begins inside a folder, then goes one level down and two up,
    // so looking only at its start would miss it.
    const char *const names[] = {
        "../outside.dat",
        "art\\..\\..\\outside.dat",
        "/etc/outside.dat",
        "\\outside.dat",
        "c:outside.dat",
    };

    for (const Case &c : cases) {
        for (const char *file : names) {
            SCOPED_TRACE(testing::Message() << c.name << " " << file);
            mLog.clear();
            IntAssembler a;
            c.args(a, file);
            a.op(c.opcode).op(OP_STOP_PROGRAM);
            Program *program = run(a);
            // The newlines on both sides require the refusal to stand on a line of its own, with
            // the file name exactly as the script gave it.
            EXPECT_TRUE(mLog.contains(std::string("\n") + c.name
                + ": refused file name outside the game's folders: " + file + "\n"))
                << mLog.text();
            EXPECT_EQ(failed(program), c.fatal != nullptr) << mLog.text();
            if (c.fatal != nullptr) {
                // Only the start of the message is matched, because some go on after it, such as
                // the 3x3 one with its open quote.
                EXPECT_TRUE(mLog.contains(std::string("Error during execution: ") + c.fatal))
                    << mLog.text();
            } else if (c.opcode == OP_SELECT_FILE_LIST) {
                // The script gets an ordinary int 0 back and has to test for it; the program
                // itself does not fail.
                ASSERT_EQ(program->stack.count, 1);
                EXPECT_EQ(program->stack.values[0].opcode, VALUE_TYPE_INT);
                EXPECT_EQ(program->stack.values[0].integerValue, 0);
            }
        }
    }
    _dialogClose();
}

}  // namespace

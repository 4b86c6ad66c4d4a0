/* door_sysop_test.cc -- the status line's pages, the sysop's keys, chat, shell,
 * and how a local call ends. */
#include <gtest/gtest.h>
#include "door_util.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"
#include "pc/pc.h"

// Drives the door on a simulated PC and compares its screen rows, attributes, key returns, flags,
// interrupt vectors and the drop file it writes back. A pass resets the machine with door_machine,
// opens a call, queues keys and lets door_inkey act on them; door_close then undoes the hooks and
// saves the file. For programs run from the call, a small DOS handler is put in place before the
// opening and notes in static variables what the program found, which the test reads afterwards.
// Rows and columns count from 0, so the status line is on rows 23 and 24.
static const char name25[] = "Bartholomew Q Fitzgeraldo";
static const char city24[] = "Llanfairpwllgwyngyll, UK";

// Two digits give labels of equal length, such as row07, so the first five columns of a row can be
// compared with them. With the closing zero that is six of the eight bytes.
static std::string row_label(int r)
{
    char t[8];
    snprintf(t, sizeof t, "row%02d", r);
    return t;
}

/* A local call with rows 0-22 labelled. */
static void numbered_rows(void)
{
    ASSERT_EQ(open_local_call(), 0);
    // Stops at 22 because rows 23 and 24 belong to the status line.
    for (int r = 0; r <= 22; r++) {
        pc_video_set_cursor((uint8_t)r, 0);
        door_local_write(row_label(r).c_str());
    }
}

TEST(DoorStatus, CallerPageLayout)
{
    door_machine();
    ASSERT_EQ(strlen(name25), 25u);
    ASSERT_EQ(strlen(city24), 24u);
    ASSERT_EQ(open_local_call(name25, city24), 0);
    std::string l24 = screen_row(23), l25 = screen_row(24);
    std::string want24 = std::string("1 (Local) ") + name25 + " - " + city24;
    // 10 + 25 + 3 + 24 = 62 columns are used, so six blanks lead to the time at column 68 and its
    // 12 characters fill the row to 80.
    want24 += std::string(68 - want24.size(), ' ') + "10:00 10:00 ";
    EXPECT_EQ(l24, want24);
    std::string want25 = "12/18/26  Sec=110          ";
    want25 += std::string(45 - want25.size(), ' ') + "ALT-H=Help";
    want25 += std::string(72 - want25.size(), ' ') + "Elderon ";
    EXPECT_EQ(l25, want25);
    EXPECT_EQ(sim_screen_attr(23, 0), 0x0B);    /* the node field */
    EXPECT_EQ(sim_screen_attr(23, 2), 0x70);
    EXPECT_EQ(sim_screen_attr(24, 79), 0x70);
}

/* The longest fields: the time still begins at column 69, also with a
 * six-digit speed (115200), which is shown whole. */
TEST(DoorStatus, LongestFieldsPutTheTimeAtColumn69)
{
    struct { const char *speed, *start, *city; } cases[] = {
        { "28800", "12345 (28800E) B", " - Llanfairpwllgwyngyll, UK " },
        { "115200", "12345 (115200E) B", "o - Llanfairpwllgwyngyll, UK" },
    };
    // At 28800 the name takes columns 15 to 39, so the slice from 40 starts with the separator and
    // ends in one blank. At 115200 everything moves one to the right: the slice starts with the
    // name's last letter, and the city ends at column 67, right against the time.
    for (auto &c : cases) {
        door_machine();
        ASSERT_EQ(open_local_call(name25, city24), 0);
        memcpy(caller_info.node_text, "12345", 6);
        caller_info.local_mode = 0;
        caller_info.error_corrected = 1;
        strcpy(caller_info.connect_speed, c.speed);
        door_status_refresh();
        std::string l24 = screen_row(23);
        EXPECT_EQ(l24.substr(0, strlen(c.start)), c.start);
        EXPECT_EQ(l24.substr(68), "10:00 10:00 ");
        EXPECT_EQ(l24.substr(40, 28), c.city) << l24;
    }
}

TEST(DoorStatus, SysopRecordAndNoCity)
{
    door_machine();
    ASSERT_EQ(open_local_call("Someone Else", ""), 0);
    caller_info.record_number = 1;
    door_status_refresh();
    EXPECT_EQ(screen_row(23).substr(0, 16), "1 (Local) SYSOP ");
}

// The high byte is the scan code and the low byte the character, zero for function and Alt keys. A
// failed ASSERT returns from this helper only, and the calling test goes on.
static void press(uint16_t key)
{
    ASSERT_EQ(sim_key_push(key), 0);
}

TEST(DoorStatus, AltHPagesAndARefreshReturnsToThePage1)
{
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    press(0x2300);
    EXPECT_EQ(door_inkey(), 0);
    EXPECT_EQ(screen_row(23), "1  Alt ->  N=Next X=DOS H=Com port status" + std::string(39, ' '));
    EXPECT_EQ(screen_row(24).substr(2, 30), " F3=Print F4=Page F5=Shell F7=");
    press(0x2300);
    door_inkey();
    std::string l24 = screen_row(23), l25 = screen_row(24);
    EXPECT_EQ(l24.substr(0, 18), "1  DTE Baud: 38400");
    EXPECT_EQ(l24.substr(19, 13), " ErrCorr: Yes");
    EXPECT_EQ(l25.substr(2, 16), " Carrier : Local");
    EXPECT_EQ(l25.substr(19, 13), " Uart   : N/A");
    EXPECT_EQ(l24.substr(49, 14), " CTS: 0 DCD: 0");
    press(0x2300);
    door_inkey();
    EXPECT_NE(screen_row(23).find("John Q Public"), std::string::npos);

    // Leaves page 1 for the help page once more, so that the refresh alone has to bring the caller
    // back.
    press(0x2300);
    door_inkey();
    door_status_refresh();
    EXPECT_NE(screen_row(23).find("John Q Public"), std::string::npos);
    EXPECT_EQ(status_page, 1);
}

TEST(DoorSysop, DoorSysAndCallinfoKeepTheFlagKeysForTheModule)
{
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    struct { uint16_t key; uint16_t back; } cases[] = {
        { 0x3D00, 0x3D00 }, { 0x3E00, 0x3E00 }, { 0x4100, 0x4100 },     /* F3 F4 F7 */
        { 0x3100, 0x3100 }, { 0x2D00, 0x2D00 },                         /* Alt-N Alt-X */
        { 0x4800, 0x4800 },                                             /* an arrow */
        { 0x1C0D, 13 },
    };
    // Both kinds must hand every key in the table back to the module. Since printer_flag is still
    // 0 after both rounds, F3 was not acted on as well as returned.
    for (int16_t kind : { door_sys, callinfo_bbs }) {
        caller_info.drop_kind = kind;
        for (auto &k : cases) {
            press(k.key);
            EXPECT_EQ(door_inkey(), k.back) << kind << " " << std::hex << k.key;
        }
    }
    EXPECT_EQ(printer_flag, 0);
}

TEST(DoorSysop, FlagKeysForOtherKinds)
{
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    // From here the same flag keys belong to the sysop: door_inkey returns 0, and row 24 shows a
    // letter for each flag that is on.
    caller_info.drop_kind = generic_sys;
    press(0x3D00);
    EXPECT_EQ(door_inkey(), 0);
    EXPECT_EQ(printer_flag, 1);
    EXPECT_NE(screen_row(24).find("          (B)(P)  "), std::string::npos);
    press(0x4100);
    door_inkey();
    EXPECT_EQ(caller_alarm, 1);
    EXPECT_EQ(speaker_quiet, 1);
    EXPECT_NE(screen_row(24).find("(A)(B)(P)"), std::string::npos);
    press(0x3D00);
    door_inkey();
    EXPECT_EQ(printer_flag, 0);
    EXPECT_NE(screen_row(24).find("(A)(B)  "), std::string::npos);
    // F3 has already switched the printer off, so once F4 drops the bell only (A) is left.
    press(0x3E00);      /* F4 */
    door_inkey();
    EXPECT_EQ(page_bell, 0);
    EXPECT_NE(screen_row(24).find("          (A)  "), std::string::npos);
    press(0x4800);      /* an arrow is not the sysop's */
    EXPECT_EQ(door_inkey(), 0x4800);
    press(0x3100);      /* Alt-N: taken, no image, nothing shown */
    EXPECT_EQ(door_inkey(), 0);
    EXPECT_EQ(sim_screen_char(23, 73), ' ');
    speaker_quiet = 0;
}

TEST(DoorSysop, F8EndsTheVisit)
{
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    press(0x4200);
    EXPECT_EQ(door_inkey(), 0);
    EXPECT_EQ(call_ending, 1);
    EXPECT_EQ(exit_reason, 3);
}

TEST(DoorSysop, F9TwiceClearsThenRestores)
{
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    pc_video_set_cursor(5, 0);
    door_puts("before");
    press(0x4300);
    door_inkey();
    EXPECT_EQ(local_display, 0);
    for (int r = 0; r < 25; r++)
        EXPECT_EQ(screen_row(r), std::string(80, ' ')) << r;
    door_puts("hidden");
    // Asks door_inkey for a redraw of the status line, which must not happen while the local
    // screen is off.
    refresh_due = 1;
    door_inkey();
    EXPECT_EQ(screen_row(23), std::string(80, ' '));
    press(0x4300);
    door_inkey();
    EXPECT_EQ(local_display, 1);
    // Switching back on puts the message on row 0, not at row 5 where the text was written, and
    // what was sent meanwhile is not shown there.
    EXPECT_EQ(screen_row(0).substr(0, 25), "Screen Display on Message");
    EXPECT_NE(screen_row(23).find("John Q Public"), std::string::npos);
    EXPECT_EQ(screen_row(0).find("hidden"), std::string::npos);
}

TEST(DoorSysop, ChatEchoesBothWaysUntilEscape)
{
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    press(0x4400);                          /* F10 */
    // Chat runs inside the single door_inkey call below, so its whole input has to be waiting: a,
    // b, Enter, c, and Escape, which ends it.
    for (uint16_t k : { 0x1E61, 0x3062, 0x1C0D, 0x2E63, 0x011B })
        press(k);
    EXPECT_EQ(door_inkey(), 0);
    EXPECT_EQ(screen_row(0).substr(0, 44), "As fast as the voices came, they are gone...");
    EXPECT_NE(screen_row(23).find("John Q Public"), std::string::npos);
}

TEST(DoorSysop, ShellWithoutComspec)
{
    unsetenv("COMSPEC");
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    pc_video_set_cursor(10, 0);
    press(0x3F00);                          /* F5 */
    EXPECT_EQ(door_inkey(), 0);
    std::string all;
    for (int r = 0; r < 23; r++)
        all += screen_row(r) + "|";
    size_t out = all.find("Sysop Exited to DOS"), back = all.find("Sysop Returned from DOS");
    ASSERT_NE(out, std::string::npos);
    ASSERT_NE(back, std::string::npos);
    // A row is 80 characters plus the bar, so dividing by 81 turns an offset into a row, 810 into
    // row 10. The return must be reported on a later row than the exit.
    EXPECT_GT(back / 81, out / 81);
    EXPECT_EQ(timer_busy, 0);
    EXPECT_NE(screen_row(23).find("John Q Public"), std::string::npos);
}

/* A program run from the call (a module, the shell) finds the machine as
 * DOS gave it to the door: the screen guard's and Ctrl-Break's vectors
 * are not the door's, so the program's own status line stays on the last
 * rows; afterwards the hooks are back and the door's status line is drawn
 * again over what the program left.  A stand-in DOS under the door takes
 * the exec and plays the program. */
static pc_vector dos_below;
// Vectors 0x10, 0x21 and 0x1B, in that order, as they stand while the program runs.
static uint32_t program_found[3];
// Copies of rows 4 and 23 taken inside the program, because the door draws its status line again
// before the test can look.
static std::string program_rows[2];

// Reads the interrupt table itself, four bytes per vector from address 0. The table is
// little-endian, so the bytes are taken from the highest down: 0x21 lies at 0x84 to 0x87, and the
// byte at 0x87 ends in the top eight bits.
static uint32_t vector_in_table(int n)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | pc_peekb(0, (uint16_t)(n * 4 + i));
    return v;
}

static void program_dos(struct regs *r)
{
    // AH 0x4B is the DOS exec call. Other functions are passed on, so the door still gets its
    // ordinary DOS services.
    if (r->ah != 0x4B) {
        pc_chain(dos_below, r);
        return;
    }
    static const int vec[3] = {0x10, 0x21, 0x1B};
    for (int i = 0; i < 3; i++)
        program_found[i] = vector_in_table(vec[i]);
    pc_video_set_cursor(24, 60);            /* the program's own status line */
    door_local_write("program status");
    pc_video_set_cursor(24, 0);
    pc_video_teletype('\n');               /* a line feed on the last row scrolls the whole screen */
    // After the scroll, the text from row 5 is on row 4 and the program's status text from row 24
    // is on row 23.
    program_rows[0] = screen_row(4);
    program_rows[1] = screen_row(23);
    // DOS reports success with a clear carry flag, so the exec counts as having worked.
    r->flags &= (uint16_t)~PC_CF;
}

TEST(DoorSysop, AProgramRunFromTheCallGetsTheScreenAsDosGivesIt)
{
    for (int shell = 0; shell <= 1; shell++) {
        door_machine();
        // The order matters. The old vector is saved before program_dos replaces it, or
        // program_dos would chain to itself; dos_21 is read after the change and so holds the new
        // handler; and the call is opened last, which puts the door's hooks on top.
        dos_below = vector_in_table(0x21);
        uint32_t dos_10 = vector_in_table(0x10), dos_1b = vector_in_table(0x1B);
        sim_vector_set(0x21, sim_machine_vector(program_dos));
        uint32_t dos_21 = vector_in_table(0x21);
        setenv("COMSPEC", "C:\\COMMAND.COM", 1);
        ASSERT_EQ(open_local_call(), 0);
        // The door's own vectors, read while its hooks are in, to check that they return once the
        // program has ended.
        uint32_t door_10 = vector_in_table(0x10), door_21 = vector_in_table(0x21);
        pc_video_set_cursor(5, 0);
        door_local_write("row five");
        if (shell) {
            press(0x3F00);                  /* F5 */
            EXPECT_EQ(door_inkey(), 0);
        } else {
            EXPECT_EQ(door_run("MODULE.EXE", " DOOR.SYS 1"), 0);
        }
        EXPECT_EQ(program_found[0], dos_10) << shell;
        EXPECT_EQ(program_found[1], dos_21) << shell;
        EXPECT_EQ(program_found[2], dos_1b) << shell;
        EXPECT_EQ(program_rows[0].substr(0, 8), "row five") << shell << ": one line up, as DOS scrolls";
        EXPECT_EQ(program_rows[1].substr(60, 14), "program status") << shell;
        EXPECT_EQ(vector_in_table(0x10), door_10) << shell;
        EXPECT_EQ(vector_in_table(0x21), door_21) << shell;
        EXPECT_NE(screen_row(23).find("John Q Public"), std::string::npos) << shell;
        EXPECT_EQ(screen_row(24).find("program status"), std::string::npos) << shell;
        door_close();
        // Closing gives back the handler that was in place when the call was opened, not the one
        // from before it.
        EXPECT_EQ(vector_in_table(0x21), dos_21) << shell;
    }
}

/* One machine per case: a call is opened once per program. */
class DoorCloseLocal : public ::testing::TestWithParam<int> {};

TEST_P(DoorCloseLocal, KeepsItsReasonOnTheLocalScreen)
{
    int16_t reason = (int16_t)GetParam();
    const char *text = test_exit_texts[reason];
    size_t len = strlen(text) - 1;      /* without its line feed */
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    colour_flag = 1;
    // The closing text starts on the line after the cursor's, so it is looked for on row 4.
    pc_video_set_cursor(3, 0);
    exit_reason = reason;
    door_close();
    EXPECT_EQ(exit_reason, reason);
    EXPECT_EQ(screen_row(4).substr(0, len), std::string(text, len));
    EXPECT_EQ(sim_screen_attr(4, 0), 10);
    std::string all;
    for (int r = 0; r < 25; r++)
        all += screen_row(r);
    EXPECT_EQ(all.find("CARRIER"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Reasons, DoorCloseLocal, ::testing::Values(0, 2, 3, 4));

TEST(DoorClose, HooksGoBack)
{
    door_machine();
    // These are read before the opening. The checks that 0x10 and 0x1B differ during the call show
    // that the comparisons after door_close test a real restore.
    pc_vector v08 = pc_get_vector(0x08), v10 = pc_get_vector(0x10);
    pc_vector v21 = pc_get_vector(0x21), v23 = pc_get_vector(0x23);
    pc_vector v1b = pc_get_vector(0x1B);
    ASSERT_EQ(open_local_call(), 0);
    EXPECT_NE(pc_get_vector(0x10), v10);
    EXPECT_NE(pc_get_vector(0x1B), v1b);
    door_close();
    EXPECT_EQ(pc_get_vector(0x08), v08);
    EXPECT_EQ(pc_get_vector(0x10), v10);
    EXPECT_EQ(pc_get_vector(0x21), v21);
    EXPECT_EQ(pc_get_vector(0x23), v23);
    EXPECT_EQ(pc_get_vector(0x1B), v1b);
}

TEST(DoorSysop, PcboardMarkAndFlagsReachTheFile)
{
    door_machine();
    // Closing rewrites the drop file, so the test works on a copy of the fixture.
    std::string path = scratch_copy(std::string(TEST_FIXTURES) + "/drop/pcb_local/PCBOARD.SYS");
    char p[256];
    snprintf(p, sizeof p, "%s", path.c_str());
    ASSERT_EQ(door_open(p, 0), 0);
    ASSERT_EQ(caller_info.local_mode, 1);
    EXPECT_EQ(sim_screen_char(23, 73), 'N');        /* the file's mark, shown */
    EXPECT_EQ(sim_screen_attr(23, 73), 0xF0);
    struct { uint16_t key; uint8_t mark; } steps[] = {
        { 0x3100, ' ' },        /* Alt-N on an N clears it */
        { 0x2D00, 'X' },
        { 0x3100, 'N' },        /* Alt-N after Alt-X replaces it */
        { 0x2D00, 'X' },
    };
    // Each step starts from the mark the one before it left, and byte 8 of the image in memory
    // must follow the screen.
    for (auto &s : steps) {
        ASSERT_EQ(sim_key_push(s.key), 0);
        EXPECT_EQ(door_inkey(), 0);
        EXPECT_EQ(sim_screen_char(23, 73), s.mark);
        EXPECT_EQ(sim_screen_attr(23, 73), s.mark == ' ' ? 0x70 : 0xF0);
        EXPECT_EQ(caller_info.drop_image[8], s.mark);
    }
    int16_t printer = printer_flag;
    ASSERT_EQ(sim_key_push(0x3D00), 0);             /* F3 */
    door_inkey();
    EXPECT_EQ(printer_flag, !printer);
    door_close();
    std::vector<unsigned char> back = slurp(path);
    ASSERT_GT(back.size(), 9u);
    // The expected value is the opposite of the flag from before F3: a printer that was on is now
    // written as a blank and 0, one that was off as -1.
    EXPECT_EQ(std::string(back.begin() + 2, back.begin() + 4), printer ? " 0" : "-1");
    EXPECT_EQ(back[8], 'X');
}

// Registers other than AX and DX go in as zero, and what DOS returns is dropped with r, so this
// suits only calls made for their effect.
static void dos_call(uint16_t ax, uint16_t dx)
{
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ax = ax;
    r.dx = dx;
    pc_int(0x21, &r);
}

/* Ctrl-Break at the local keyboard (the host's Ctrl-C on the sim) during a
 * key wait; Ctrl-C where DOS looks for it (BREAK ON: at the time check's DOS
 * call) and where it does not (BREAK OFF: the key reaches the door): the
 * visit ends in order, exit_reason unchanged. */
TEST(DoorSysop, CtrlBreakAndCtrlCEndTheVisitInOrder)
{
    // Pass 0 sends the break through sim_keys_text; passes 1 and 2 queue the same Ctrl-C key with
    // DOS break checking off and then on.
    for (int ctrl_c = 0; ctrl_c <= 2; ctrl_c++) {
        door_machine();
        ASSERT_EQ(open_local_call(), 0);
        colour_flag = 0;
        if (ctrl_c) {
            // Function 0x33 with AL 1 sets the break flag from DL, so the comparison gives 0 in
            // pass 1 and 1 in pass 2.
            dos_call(0x3301, ctrl_c == 2);  /* BREAK OFF, ON */
            sim_key_push(0x2E03);
        } else {
            sim_keys_text("\x03");
        }
        EXPECT_EQ(door_inkey(), 0) << ctrl_c;
        EXPECT_EQ(call_ending, 1) << ctrl_c;
        EXPECT_EQ(exit_reason, 0) << ctrl_c;
        EXPECT_EQ(pc_kbd_ready(), 0) << ctrl_c << ": nothing left for the caller's menus";
        pc_video_set_cursor(2, 0);
        door_close();
        EXPECT_EQ(screen_row(3).substr(0, 12), "Back to Town") << ctrl_c;
        dos_call(0x0B00, 0);    /* no break is left for DOS (it would end the program) */
    }
}

/* What page 1 shows for each kind of drop file, and the node field's colour. */
TEST(DoorStatus, CallerPageByDropKind)
{
    door_machine();
    ASSERT_EQ(open_local_call("Jo", "Rome"), 0);
    // All three are on, so an empty flags column below means that the kind of drop file hides the
    // letters, not that the flags are off.
    printer_flag = page_bell = caller_alarm = 1;
    caller_info.security_level = 42;        /* security_text stays "110" */
    // The first three kinds print the security text 110, while drop_none prints the number 42. The
    // two pcboard_sys cases differ only in old_layout, which changes the node field from 0x0B to
    // 0x70 and nothing else checked here.
    struct { int16_t kind, old_layout; const char *speed, *sec, *flags; uint8_t node; } cases[] = {
        { door_sys, 0, "(Local) ", "  Sec=110", "", 0x0B },
        { callinfo_bbs, 0, "(Local) ", "  Sec=110", "", 0x0B },
        { dorinfo_def, 0, "(Local) ", "  Sec=110", "", 0x0B },
        { drop_none, 0, "(Local) ", "  Sec=42", "(A)(B)(P)", 0x0B },
        { generic_sys, 0, "", "", "(A)(B)(P)", 0x70 },
        { pcboard_sys, 0, "(Local) ", "", "(A)(B)(P)", 0x0B },
        { pcboard_sys, 1, "(Local) ", "", "(A)(B)(P)", 0x70 },
    };
    for (auto &k : cases) {
        caller_info.drop_kind = k.kind;
        caller_info.pcboard_old_layout = k.old_layout;
        // Blanks both rows first, so that nothing drawn for the case before can be taken for this
        // one's output.
        door_status_clear();
        door_status_refresh();
        std::string want24 = std::string("1 ") + k.speed + "Jo - Rome";
        want24 += std::string(68 - want24.size(), ' ') + "10:00 10:00 ";
        std::string want25 = std::string("12/18/26") + k.sec + "          " + k.flags;
        want25 += std::string(45 - want25.size(), ' ') + "ALT-H=Help";
        want25 += std::string(72 - want25.size(), ' ') + "Elderon ";
        EXPECT_EQ(screen_row(23), want24) << k.kind << k.old_layout;
        EXPECT_EQ(screen_row(24), want25) << k.kind << k.old_layout;
        EXPECT_EQ(sim_screen_attr(23, 0), k.node) << k.kind << k.old_layout;
        EXPECT_EQ(sim_screen_attr(23, 1), k.node) << k.kind << k.old_layout;
        EXPECT_EQ(sim_screen_attr(23, 2), 0x70) << k.kind << k.old_layout;
    }
}

TEST(DoorStatus, BlankingNeverScrollsAndKeepsTheCursor)
{
    door_machine();
    numbered_rows();
    pc_video_set_cursor(12, 34);
    door_status_clear();
    // A teletype write to the last cell of row 24 would scroll the screen, and row01 would then
    // stand on row 0.
    for (int r = 0; r <= 22; r++)
        EXPECT_EQ(screen_row(r).substr(0, 5), row_label(r)) << r;
    for (int r = 23; r <= 24; r++)
        for (int c = 0; c < 80; c++) {
            EXPECT_EQ(sim_screen_char(r, c), ' ') << r << " " << c;
            EXPECT_EQ(sim_screen_attr(r, c), 0x70) << r << " " << c;
        }
    // Blanking rows 23 and 24 must not leave the cursor there, as the caller's text goes on from
    // where it was.
    int row, col;
    sim_cursor(&row, &col);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(col, 34);
    EXPECT_EQ(window_bottom, 22);
    EXPECT_EQ(status_busy, 0);
}

/* With the local screen off, no key and no refresh draws on it, and the
 * sysop-next keys leave the mark alone. */
TEST(DoorSysop, ScreenOffDrawsNothingAndKeepsTheMark)
{
    door_machine();
    std::string path = scratch_copy(std::string(TEST_FIXTURES) + "/drop/pcb_local/PCBOARD.SYS");
    char p[256];
    snprintf(p, sizeof p, "%s", path.c_str());
    ASSERT_EQ(door_open(p, 0), 0);
    ASSERT_EQ(caller_info.drop_image[8], 'N');
    press(0x4300);                          /* F9: off */
    door_inkey();
    ASSERT_EQ(local_display, 0);
    // The first two bytes of the image follow local_display, so F9 has already turned them to off.
    EXPECT_EQ(std::string((char *)caller_info.drop_image, 2), " 0");
    // Alt-N, Alt-X, Alt-H, F3, F4 and F7 are still taken, hence the 0, though nothing may appear
    // on the screen.
    for (uint16_t k : { 0x3100, 0x2D00, 0x2300, 0x3D00, 0x3E00, 0x4100 }) {
        press(k);
        EXPECT_EQ(door_inkey(), 0) << std::hex << k;
    }
    refresh_due = 1;
    door_inkey();
    for (int r = 0; r < 25; r++)
        EXPECT_EQ(screen_row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(caller_info.drop_image[8], 'N');
    EXPECT_EQ(status_page, 1);
    // Unlike the mark, the printer field is still kept in step: bytes 2 and 3 must agree with
    // printer_flag after F3.
    EXPECT_EQ(std::string((char *)caller_info.drop_image + 2, 2), printer_flag ? "-1" : " 0");
}

/* door_sysop.cc -- the status line's pages, the sysop's keys, chat, shell,
 * and how a local call ends. */
#include <gtest/gtest.h>
#include "door_util.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"
#include "pc/pc.h"

// Runs the door on a simulated PC and checks what it leaves in the text screen, the return value
// of door_inkey and its global flags. Each test resets the machine with door_machine before it
// opens a call. Sysop keys are queued first and take effect only when door_inkey is called, so the
// checks follow that call. Screen rows and columns count from 0, which puts the status line on
// rows 23 and 24.
static const char name25[] = "Bartholomew Q Fitzgeraldo";
static const char city24[] = "Llanfairpwllgwyngyll, UK";

TEST(DoorStatus, CallerPageLayout)
{
    door_machine();
    ASSERT_EQ(strlen(name25), 25u);
    ASSERT_EQ(strlen(city24), 24u);
    ASSERT_EQ(open_local_call(name25, city24), 0);
    std::string l24 = screen_row(23), l25 = screen_row(24);
    // The text takes 10 + 25 + 3 + 24 = 62 columns, so six blanks lead to the time at column 68,
    // and its 12 characters end the row at 80. A text over 68 would wrap the unsigned subtraction
    // and make the string constructor throw.
    std::string want24 = std::string("1 (Local) ") + name25 + " - " + city24;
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

TEST(DoorStatus, LongestFieldsPutTheTimeAtColumn69)
{
    door_machine();
    ASSERT_EQ(open_local_call(name25, city24), 0);
    memcpy(caller_info.node_text, "12345", 6);
    caller_info.local_mode = 0;
    caller_info.error_corrected = 1;
    strcpy(caller_info.connect_speed, "28800");
    door_status_refresh();
    std::string l24 = screen_row(23);
    EXPECT_EQ(l24.substr(0, 16), "12345 (28800E) B");
    EXPECT_EQ(l24.substr(68), "10:00 10:00 ");
    // The name takes columns 15 to 39, the separator 40 to 42 and the city 43 to 66, which leaves
    // one blank before the time.
    EXPECT_EQ(l24.substr(40, 28), std::string(" - ") + city24 + " ");
}

TEST(DoorStatus, SysopRecordAndNoCity)
{
    door_machine();
    ASSERT_EQ(open_local_call("Someone Else", ""), 0);
    caller_info.record_number = 1;
    door_status_refresh();
    EXPECT_EQ(screen_row(23).substr(0, 16), "1 (Local) SYSOP ");
}

// A key word holds the scan code in its high byte and the character in the low one, which is zero
// for function and Alt keys. The ASSERT leaves only this helper, so a failed push does not stop
// the calling test.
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

    // The third press came back to page 1, so this one shows the help page again; here the
    // refresh, not another key, must bring the caller back.
    press(0x2300);
    door_inkey();
    door_status_refresh();
    EXPECT_NE(screen_row(23).find("John Q Public"), std::string::npos);
    EXPECT_EQ(status_page, 1);
}

TEST(DoorSysop, DoorSysKeepsTheFlagKeysForTheModule)
{
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    // Function, Alt and arrow keys come back as the whole key word, while Enter, 0x1C0D, comes
    // back as the character 13. The unchanged printer_flag shows that F3 was passed on without
    // being acted on.
    struct { uint16_t key; uint16_t back; } cases[] = {
        { 0x3D00, 0x3D00 }, { 0x3E00, 0x3E00 }, { 0x4100, 0x4100 },     /* F3 F4 F7 */
        { 0x3100, 0x3100 }, { 0x2D00, 0x2D00 },                         /* Alt-N Alt-X */
        { 0x4800, 0x4800 },                                             /* an arrow */
        { 0x1C0D, 13 },
    };
    for (auto &k : cases) {
        press(k.key);
        EXPECT_EQ(door_inkey(), k.back) << std::hex << k.key;
    }
    EXPECT_EQ(printer_flag, 0);
}

TEST(DoorSysop, FlagKeysForOtherKinds)
{
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    // The kind is changed after the opening, and the same keys are now taken: door_inkey returns 0
    // and the flag letters on row 24 follow.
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
    // A due refresh makes door_inkey redraw the status line; with the local screen off it must
    // leave row 23 blank.
    refresh_due = 1;
    door_inkey();
    EXPECT_EQ(screen_row(23), std::string(80, ' '));
    press(0x4300);
    door_inkey();
    EXPECT_EQ(local_display, 1);
    // The message stands on row 0 although the cursor had been put on row 5, and text written
    // while the screen was off is not brought back there.
    EXPECT_EQ(screen_row(0).substr(0, 25), "Screen Display on Message");
    EXPECT_NE(screen_row(23).find("John Q Public"), std::string::npos);
    EXPECT_EQ(screen_row(0).find("hidden"), std::string::npos);
}

TEST(DoorSysop, ChatEchoesBothWaysUntilEscape)
{
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    press(0x4400);                          /* F10 */
    // The keys are queued beforehand because chat reads them inside the one door_inkey call below:
    // a, b, Enter, c, then Escape to end it.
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
    // Each row adds 80 characters and a bar, so an offset divided by 81 gives its row: 810 is row
    // 10. The return message must stand below the exit message.
    EXPECT_GT(back / 81, out / 81);
    EXPECT_EQ(timer_busy, 0);
    EXPECT_NE(screen_row(23).find("John Q Public"), std::string::npos);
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
    // The closing text goes on the line after the cursor's, so row 3 here puts it on row 4.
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
    // Read before the opening, while the vectors are still the machine's. The later check that
    // 0x10 has changed proves there is something to put back.
    pc_vector v08 = pc_get_vector(0x08), v10 = pc_get_vector(0x10);
    pc_vector v21 = pc_get_vector(0x21), v23 = pc_get_vector(0x23);
    ASSERT_EQ(open_local_call(), 0);
    EXPECT_NE(pc_get_vector(0x10), v10);
    door_close();
    EXPECT_EQ(pc_get_vector(0x08), v08);
    EXPECT_EQ(pc_get_vector(0x10), v10);
    EXPECT_EQ(pc_get_vector(0x21), v21);
    EXPECT_EQ(pc_get_vector(0x23), v23);
}

TEST(DoorSysop, PcboardMarkAndFlagsReachTheFile)
{
    door_machine();
    // door_close writes to the drop file, so a scratch copy keeps the fixture unchanged.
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
    // Bytes 2 and 3 hold the printer flag, -1 for on and a blank and 0 for off. The variable has
    // the value from before F3, so a flag that was on must now be written as off.
    EXPECT_EQ(std::string(back.begin() + 2, back.begin() + 4), printer ? " 0" : "-1");
    EXPECT_EQ(back[8], 'X');
}

TEST(DoorSysop, CtrlBreakEndsTheVisitWithItsReasonKept)
{
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    // Set to a known value, so that a break handler writing a reason of its own would be caught
    // below.
    exit_reason = 0;
    struct regs r;
    memset(&r, 0, sizeof r);
    pc_int(0x23, &r);
    EXPECT_EQ(call_ending, 1);
    EXPECT_EQ(exit_reason, 0);
}

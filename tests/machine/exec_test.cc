/* exec_test.cc -- DOS exec of a DOS program's name runs its sim program on this machine (a program that is no sim program takes over the machine time and the lines); a host program named by its path runs as a machine of its own. */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "pc/sim/sim.h"
#include "pc/sim/uart.h"

namespace {

char folder[64];

/* A program folder with "module", a script that writes its arguments and
 * what the machine handed it into RAN.TXT of the current directory. */
std::string program_folder(void)
{
    strcpy(folder, "/tmp/simexecXXXXXX");
    std::string dir = mkdtemp(folder);
    std::string script = dir + "/module";
    FILE *f = fopen(script.c_str(), "w");
    fputs("#!/bin/sh\necho \"$*|$PC_CLOCK|$PC_COM1\" > RAN.TXT\nexit 3\n", f);
    fclose(f);
    chmod(script.c_str(), 0755);
    if (chdir(dir.c_str()) != 0)
        abort();
    setenv("PC_PROGRAMS", dir.c_str(), 1);
    return dir;
}

std::string ran(void)
{
    char buf[256] = "";
    FILE *f = fopen("RAN.TXT", "r");
    if (!f)
        return "<not run>";
    if (!fgets(buf, sizeof buf, f))
        buf[0] = 0;
    fclose(f);
    unlink("RAN.TXT");
    buf[strcspn(buf, "\n")] = 0;
    return buf;
}

TEST(DosExec, dos_names_run_the_sim_program_of_that_name)
{
    setenv("PC_CLOCK", "2026-03-05T10:00:00", 1);
    sim_reset();
    sim_clock_manual(1);
    std::string dir = program_folder();
    sim_step_us(1500000);
    static const struct { const char *name; bool runs; } cases[] = {
        {"MODULE.EXE", true},
        {"module.com", true},
        {"C:\\LORD\\MODULE.EXE", true},     /* the folder a DOS path names is not the host's */
        {"..\\..\\MODULE", true},           /* nor can it lead out of the program folder */
        {"MOD ULE.EXE", false},
        {"MODULE*.EXE", false},
        {"OTHER.EXE", false},
        {".EXE", false},
    };
    for (const auto &c : cases) {
        int16_t rc = pc_dos_exec(c.name, " A 7");
        if (c.runs) {
            EXPECT_EQ(rc, 0) << c.name;
            EXPECT_EQ(pc_dos_exit_code(), 3) << c.name;
            EXPECT_EQ(ran().substr(0, 26), "A 7|2026-03-05T10:00:01.50") << c.name;  /* the calls take a few us */
        } else {
            EXPECT_LT(rc, 0) << c.name;
            EXPECT_EQ(ran(), "<not run>") << c.name;
        }
    }
    std::string here = dir + "/module";
    EXPECT_EQ(pc_dos_exec(here.c_str(), ""), 0);    /* a host program runs as it is */
    EXPECT_EQ(ran().substr(0, 23), "|2026-03-05T10:00:01.50");
    unlink(here.c_str());
    rmdir(dir.c_str());
}

TEST(DosExec, the_program_takes_over_a_line_on_a_host_descriptor)
{
    sim_reset();
    std::string dir = program_folder();
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    char wiring[32];
    snprintf(wiring, sizeof wiring, "telnet:fd:%d", sv[0]);
    ASSERT_EQ(uart_wire(1, wiring), 0);
    EXPECT_EQ(pc_dos_exec("MODULE.EXE", ""), 0);
    std::string got = ran();
    EXPECT_EQ(got.substr(got.rfind('|') + 1), std::string("telnet:fd:") + std::to_string(sv[0]) + "," +
                                                   std::to_string(sv[0]));
    sim_shutdown();
    close(sv[1]);
    unlink((dir + "/module").c_str());
    rmdir(dir.c_str());
}

/* The timer interrupts on while a program runs: a hook of the program
 * that ran it sees those ticks with its busy flag still set around the
 * exec, and none of them is left to count as its own time afterwards. */
int hook_busy, busy_ticks, own_ticks;
pc_vector timer_below;

void counting_timer(struct regs *r)
{
    if (hook_busy)
        busy_ticks++;
    else
        own_ticks++;
    pc_chain(timer_below, r);
}

TEST(DosExec, the_timer_ticks_through_a_host_program_into_the_hooks_left_in)
{
    sim_reset();
    std::string dir = program_folder();
    std::string script = dir + "/slow";
    FILE *f = fopen(script.c_str(), "w");
    fputs("#!/bin/sh\nsleep 1\n", f);
    fclose(f);
    chmod(script.c_str(), 0755);
    timer_below = pc_get_vector(0x08);
    pc_set_vector(0x08, pc_make_vector(counting_timer));
    uint32_t bios_before = sim_bios_ticks();
    hook_busy = 1;
    EXPECT_EQ(pc_dos_exec(script.c_str(), ""), 0);     /* a host program, a machine of its own */
    hook_busy = 0;
    pc_delay_ms(1);
    EXPECT_GE(busy_ticks, 17);
    EXPECT_LE(own_ticks, 3) << "the run's ticks came after the program had gone on";
    EXPECT_GE(sim_bios_ticks() - bios_before, 17u);
    pc_set_vector(0x08, timer_below);
    unlink(script.c_str());
    unlink((dir + "/module").c_str());
    rmdir(dir.c_str());
}

/* A sim program runs on this machine, as a PC runs the program DOS exec
 * starts: it writes on this screen, its BIOS calls pass through the hooks
 * this program left in, and the timer ticks into them while it waits,
 * with their busy flag set around the exec.  HELLO.EXE TTY writes its line
 * through DOS and the teletype, then waits 300 ms. */
int teletypes;
pc_vector video_below;

void counting_video(struct regs *r)
{
    if (r->ah == 0x0E)
        teletypes++;
    pc_chain(video_below, r);
}

std::string sim_test_programs(void)
{
    char exe[1024];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    std::string dir = exe;
    dir = dir.substr(0, dir.rfind('/'));            /* build/tests */
    return dir.substr(0, dir.rfind('/')) + "/sim/tests";
}

TEST(DosExec, a_sim_program_runs_on_this_machine)
{
    sim_reset();
    setenv("PC_PROGRAMS", sim_test_programs().c_str(), 1);
    video_below = pc_get_vector(0x10);
    pc_set_vector(0x10, pc_make_vector(counting_video));
    timer_below = pc_get_vector(0x08);
    pc_set_vector(0x08, pc_make_vector(counting_timer));
    pc_video_set_cursor(5, 0);
    busy_ticks = own_ticks = 0;
    hook_busy = 1;
    uint64_t before = sim_now_us();
    ASSERT_EQ(pc_dos_exec("HELLO.EXE", " TTY"), 0);
    hook_busy = 0;
    EXPECT_GE(sim_now_us() - before, 300000u) << "the machine's clock came back with it";
    pc_delay_ms(1);
    EXPECT_EQ(pc_dos_exit_code(), 3);
    char row[81];
    sim_screen_row(5, row);
    EXPECT_EQ(std::string(row).substr(0, 25), "hello 1 args, first 'TTY'");
    sim_screen_row(6, row);
    EXPECT_EQ(std::string(row).substr(0, 25), "hello 1 args, first 'TTY'");
    EXPECT_GE(teletypes, 27) << "the program's teletype went through this program's hook";
    EXPECT_GE(busy_ticks, 4) << "the 300 ms of its wait";
    EXPECT_LE(own_ticks, 2);
    pc_set_vector(0x08, timer_below);
    pc_set_vector(0x10, video_below);
}

/* DOS files are one for the programs on a machine: a handle the running
 * program opened is the program's it runs, file position and all. */
TEST(DosExec, a_sim_program_writes_on_a_handle_it_inherited)
{
    sim_reset();
    std::string dir = program_folder();         /* the current folder */
    setenv("PC_PROGRAMS", sim_test_programs().c_str(), 1);
    int16_t h = pc_dos_create("OUT.TXT", 0);
    ASSERT_GE(h, 5);
    ASSERT_EQ(pc_dos_write(h, "before\r\n", 8), 8);
    char tail[16];
    snprintf(tail, sizeof tail, " HANDLE %d", h);
    ASSERT_EQ(pc_dos_exec("HELLO.EXE", tail), 0);
    EXPECT_EQ(pc_dos_write(h, "after\r\n", 7), 7);
    EXPECT_EQ(pc_dos_close(h), 0);
    char buf[128] = "";
    FILE *f = fopen("OUT.TXT", "rb");
    ASSERT_TRUE(f);
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, n), "before\r\nhello 2 args, first 'HANDLE'\r\nafter\r\n");
    unlink("OUT.TXT");
    unlink((dir + "/module").c_str());
    rmdir(dir.c_str());
}

}  // namespace

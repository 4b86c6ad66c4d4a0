/* thunks.S -- interrupt entries that run C++ handlers, and the chain call. */
        .code16
        .text

ARITH = 0x08d5                  /* CF PF AF ZF SF OF */
TF = 0x0100
IF = 0x0200

/* Eight entries of 8 bytes each: push the slot number, go to the common part. */
        .globl  dos_thunks
        .balign 8
dos_thunks:
        .irp    n, 0, 1, 2, 3, 4, 5, 6, 7
        .balign 8
        pushw   $\n
        jmp     thunk_common
        .endr

/* Frame on the entry stack, from SS:SI upwards:
 *   0 gs  2 fs  4 es  6 ds  8 edi 12 esi 16 ebp 20 esp 24 ebx 28 edx
 *  32 ecx 36 eax 40 slot 42 ip 44 cs 46 flags */
thunk_common:
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
        cld
        mov     %ss, %bx
        mov     %sp, %si
        mov     %cs:dos_dataseg, %ax
        xor     %cx, %cx
        cmp     %ax, %bx
        je      1f
        /* Entered on a foreign stack: take a private one and move its top
         * down, so that a nested foreign entry gets its own. */
        mov     %cs:dos_isr_top, %dx
        subw    $__isr_stack, %cs:dos_isr_top
        mov     %ax, %ss
        mov     %dx, %sp
        inc     %cx
1:      movzwl  %sp, %esp
        push    %bx                     /* entry SS */
        push    %si                     /* entry SP */
        push    %cx                     /* 1: private stack taken */
        mov     %bx, %ds
        /* The register block, in the order of struct regs. */
        pushw   16(%si)
        pushw   46(%si)
        pushw   4(%si)
        pushw   6(%si)
        pushw   8(%si)
        pushw   12(%si)
        pushw   28(%si)
        pushw   32(%si)
        pushw   24(%si)
        pushw   36(%si)
        movzwl  40(%si), %ebx
        mov     %ax, %ds
        mov     %ax, %es
        movzwl  %sp, %eax
        pushl   %eax
        movl    dos_handlers(,%ebx,4), %eax
        calll   *%eax
        addw    $4, %sp

        /* Put the answer back into the entry frame. */
        cli
        cld
        mov     %sp, %bp
        mov     24(%bp), %es
        mov     22(%bp), %di
        mov     0(%bp), %ax
        mov     %ax, %es:36(%di)
        mov     2(%bp), %ax
        mov     %ax, %es:24(%di)
        mov     4(%bp), %ax
        mov     %ax, %es:32(%di)
        mov     6(%bp), %ax
        mov     %ax, %es:28(%di)
        mov     8(%bp), %ax
        mov     %ax, %es:12(%di)
        mov     10(%bp), %ax
        mov     %ax, %es:8(%di)
        mov     12(%bp), %ax
        mov     %ax, %es:6(%di)
        mov     14(%bp), %ax
        mov     %ax, %es:4(%di)
        mov     16(%bp), %ax
        and     $ARITH, %ax
        andw    $~ARITH, %es:46(%di)
        or      %ax, %es:46(%di)
        mov     18(%bp), %ax
        mov     %ax, %es:16(%di)
        cmpw    $0, 20(%bp)
        je      2f
        addw    $__isr_stack, %cs:dos_isr_top
2:      mov     %es, %ax
        mov     %ax, %ss
        movl    %es:20(%di), %esp       /* high word as it was */
        mov     %di, %sp
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        add     $2, %sp
        iret

/* void pc_chain(pc_vector v, struct regs *r): run the handler at v as "int"
 * would, with the registers of r, and store what it left back into r. */
        .globl  _Z8pc_chainjP4regs         /* pc_chain(pc_vector, regs *) */
_Z8pc_chainjP4regs:
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
        mov     %sp, %bp                /* v at 44(%bp), r at 48(%bp) */
        mov     48(%bp), %si
        push    %bp
        push    %si
        /* The flags the handler gets, as INT pushes them: those of r (for a
         * hardware interrupt, the interrupted code's, which the handler's
         * IRET then hands back unchanged), with IF as it is here, TF clear. */
        pushf
        pop     %ax
        and     $IF, %ax
        mov     16(%si), %cx
        and     $~(IF | TF), %cx
        or      %cx, %ax
        push    %ax
        /* A far call through v by hand (return address, then v, then
         * lret), since every register the handler gets, BP too, comes from r. */
        push    %cs
        pushw   $3f
        pushw   46(%bp)
        pushw   44(%bp)
        mov     0(%si), %ax
        mov     2(%si), %bx
        mov     4(%si), %cx
        mov     6(%si), %dx
        mov     10(%si), %di
        mov     14(%si), %es
        mov     18(%si), %bp
        pushw   12(%si)
        pushw   8(%si)
        pop     %si
        pop     %ds
        cli
        lret
3:      push    %si
        push    %ds
        pushf
        push    %ax
        push    %bp
        mov     %ss, %ax
        mov     %ax, %ds
        mov     %sp, %si
        mov     10(%si), %si            /* r */
        popw    18(%si)
        popw    0(%si)
        popw    16(%si)
        popw    12(%si)
        popw    8(%si)
        mov     %bx, 2(%si)
        mov     %cx, 4(%si)
        mov     %dx, 6(%si)
        mov     %di, 10(%si)
        mov     %es, 14(%si)
        add     $4, %sp
        cld
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        retl

        .globl  dos_isr_top
        .balign 2
dos_isr_top:    .word __isr_top

        .section .note.GNU-stack, "", @progbits

; Boot block of the end-to-end SmartPort runs. The slot-7 boot code has
; read block 0 of unit 1 to $0800 and runs it from $0801. The block's last
; byte ($09FF, set by the test) picks the run:
;   0: read and write through every entry, record each call's registers,
;      write the record to block 6 of unit 1 and quit (WDM $FF);
;   1: write block 0 to blocks 10, 11 and 12 of unit 1 and spin, so that
;      the test can kill the program once the last write shows in the file;
;   2: write block 0 to block 200 of unit 1 (past the file-size limit the
;      test sets), record the call, write the record to block 6 and quit.
.p816
.smart -

results = $0A00                 ; A, X, Y, carry of each call; STATUS bytes at +$100
index   = $F0                   ; next record in results
save_a  = $F1
save_x  = $F2
save_y  = $F3
save_p  = $F4
mode    = $09FF

.segment "CODE"
        .byte $01               ; $0800: not run
        lda mode
        beq full
        cmp #2
        beq far
        jmp durable

full:   ldx #0
clear:  stz results,x
        stz results+$100,x
        inx
        bne clear
        stz index

        ; ProDOS READ of block 1, drive 1, to $2000
        lda #1
        sta $42
        stz $43
        stz $44
        lda #$20
        sta $45
        lda #1
        sta $46
        stz $47
        jsr $C780
        jsr record

        ; standard WRITEBLOCK: block 1's bytes to block 2
        jsr $C783
        .byte $02
        .word write_std
        jsr record

        ; extended WRITEBLOCK: this boot block to block 3
        jsr $C783
        .byte $42
        .dword write_ext
        jsr record

        ; ProDOS WRITE: block 1's bytes to block 4
        lda #2
        sta $42
        lda #4
        sta $46
        jsr $C780
        jsr record

        ; the locked 2IMG unit refuses a write
        jsr $C783
        .byte $02
        .word write_locked
        jsr record

        ; the DiskCopy unit takes block 1's bytes as its block 5
        jsr $C783
        .byte $02
        .word write_dc
        jsr record

        ; STATUS of unit 1
        jsr $C783
        .byte $00
        .word status_list
        jsr record

        ; the record to block 6, then quit
        jsr $C783
        .byte $02
        .word write_results
        .byte $42, $FF          ; WDM $FF

far:    stz index
        jsr $C783
        .byte $02
        .word write_far
        jsr record
        jsr $C783
        .byte $02
        .word write_results
        .byte $42, $FF          ; WDM $FF

durable:
        jsr $C783
        .byte $02
        .word durable_1
        jsr $C783
        .byte $02
        .word durable_2
        jsr $C783
        .byte $02
        .word durable_3
spin:   bra spin

; Keeps A, X, Y and carry of the call just made.
record: php
        sta save_a
        stx save_x
        sty save_y
        pla
        and #$01
        sta save_p
        ldx index
        lda save_a
        sta results,x
        lda save_x
        sta results+1,x
        lda save_y
        sta results+2,x
        lda save_p
        sta results+3,x
        txa
        clc
        adc #4
        sta index
        rts

; Parameter lists: count, unit, buffer, block (standard: 2 + 3 bytes,
; extended: 4 + 4 bytes).
write_std:      .byte 3, 1
                .word $2000
                .faraddr 2
write_ext:      .byte 3, 1
                .dword $000800
                .dword 3
write_locked:   .byte 3, 2
                .word $2000
                .faraddr 0
write_dc:       .byte 3, 3
                .word $2000
                .faraddr 5
status_list:    .byte 3, 1
                .word results+$100
                .byte 0
write_results:  .byte 3, 1
                .word results
                .faraddr 6
write_far:      .byte 3, 1
                .word $0800
                .faraddr 200
durable_1:      .byte 3, 1
                .word $0800
                .faraddr 10
durable_2:      .byte 3, 1
                .word $0800
                .faraddr 11
durable_3:      .byte 3, 1
                .word $0800
                .faraddr 12

; Sums the mouse reports of $C024 from a right-button press to a left-button
; press, then writes into battery RAM: bytes 0-1 the X sum, 2-3 the Y sum
; (low byte first), 4-5 the X and Y bytes of the report that showed the
; right button held, 6-7 those of the report that showed the left button
; held; and quits. The right-press report's own motion is not counted (it
; may carry motion from before the press); the left-press report's is.
; Another report with the right button held starts the sums over, so a
; test may repeat its clicks when the machine missed one.
.p816
.segment "CODE"
reset:
        sei
        ldx #$FF
        txs
right:  jsr report
        lda $30
        bmi right               ; bit 7 set: right button up
start:  sta $44
        lda $31
        sta $45
        stz $40
        stz $41
        stz $42
        stz $43
sum:    jsr report
        lda $30
        bpl start               ; the right button held again: start over
        jsr motion
        clc
        adc $40
        sta $40
        lda $35
        adc $41
        sta $41
        lda $31
        jsr motion
        clc
        adc $42
        sta $42
        lda $35
        adc $43
        sta $43
        lda $31
        bmi sum                 ; bit 7 set: left button up
        sta $47
        lda $30
        sta $46
        ldx #0
store:  lda $40,x
        jsr bram_write
        inx
        cpx #8
        bne store
        .byte $42, $ff          ; WDM $FF: quit

; Waits for a report and takes its X byte into $30, its Y byte into $31.
report: lda $C027
        bpl report              ; bit 7: a report is pending
        lda $C024
        sta $30
        lda $C024
        sta $31
        rts

; The 7-bit motion of report byte A: low byte in A, high byte in $35.
motion: and #$7F
        cmp #$40
        bcc plus
        ora #$80
        ldy #$FF
        sty $35
        rts
plus:   ldy #0
        sty $35
        rts

.include "bram.inc"

.segment "VECTORS"
        .res 28
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0

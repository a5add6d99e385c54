; Runs read_sector (iwm_read.inc) from reset: the caller puts TRACK and
; SECTOR in RAM before the reset; $A5 at DONE says the routine has ended.
.p816
.smart -

.include "iwm_read.inc"

DONE    = $1003

.segment "CODE"
reset:
        sei
        cld
        ldx #$ff
        txs
        stz DONE
        jsr read_sector
        lda #$a5
        sta DONE
spin:   bra spin

.segment "VECTORS"
        .res 28
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0

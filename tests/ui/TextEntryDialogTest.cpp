// Tests of the text entry dialog.

// A press of "Save shift" while the changed shift is checked again (a value typed just before, or
// handed on by the press as it leaves its field) is kept: carried out once the answer has come, if
// the chosen employee is still offered; otherwise the editor says why it did not save. It saves the
// shift exactly as it stood when pressed: going on in the form (a field taking the focus, a key
// typed, anything chosen) withdraws it, so the editor never closes under a person at work in it,
// and the next press saves what the form then holds. Like any save, a kept one that goes through
// closes the editor, and the frame's dialog drops a repeat of the press made before the close could
// be seen (shared/strayInput.ts); this hook only keeps and withdraws the press.

import { useEffect, useState, type RefObject } from "react";
import type { Keeping } from "../../shared/handOnPress";
import type { ShiftValue } from "./week";

export function useKeptSave({
  value,
  checking,
  requestKey,
  inForm,
  whyNotSaved,
}: {
  value: ShiftValue;
  // The changed shift is being checked: a press now is kept.
  checking: boolean;
  // What the check is asked about; the note of a press not carried out goes once it changes.
  requestKey: string;
  // Any element of the editor's form.
  inForm: RefObject<HTMLElement | null>;
  // Once the check has answered: why the shift is not saved, or "".
  whyNotSaved: () => string;
}) {
  const shownShift = JSON.stringify(value);
  const [kept, setKept] = useState<string | null>(null);
  if (kept !== null && kept !== shownShift) setKept(null);
  const [notSaved, setNotSaved] = useState("");
  const [notSavedFor, setNotSavedFor] = useState(requestKey);
  if (notSaved !== "" && notSavedFor !== requestKey) setNotSaved("");

  useEffect(() => {
    if (kept === null || checking) return;
    setKept(null);
    const why = whyNotSaved();
    setNotSavedFor(requestKey);
    setNotSaved(why);
    if (why !== "") return;
    inForm.current?.closest("form")?.requestSubmit();
  });

  const pressed = kept !== null;
  // Heard on the document, once the page's own handlers have taken the key: drawn at once, the
  // withdrawal would put a field's text back as the page last drew it, and the key would be lost.
  useEffect(() => {
    if (!pressed) return;
    const form = inForm.current?.closest("form");
    const goingOn = (event: Event) => {
      const target = event.target;
      if (!(target instanceof HTMLElement) || !form?.contains(target) || target.matches("[type=submit]")) return;
      setKept(null);
    };
    document.addEventListener("focusin", goingOn);
    document.addEventListener("input", goingOn);
    return () => {
      document.removeEventListener("focusin", goingOn);
      document.removeEventListener("input", goingOn);
    };
  }, [pressed]);

  let keeping: Keeping | undefined;
  if (pressed) keeping = "kept";
  else if (checking) keeping = "ready";
  return {
    keeping,
    notSaved,
    keep: () => {
      if (checking) setKept(shownShift);
    },
  };
}

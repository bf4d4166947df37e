// The building blocks every form and dialog is made of.

import { startTransition, useCallback, useContext, useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { DialogReturnContext, FocusKeeperContext, focusedControl, giveFocusNear } from "./focusReturn";
import { useHandOnPress, type Keeping } from "./handOnPress";
import { PageErrorContext } from "./pageError";
import { showAfter } from "./showAfter";
import { dropRepeatsOfClosingPress, watchPresses } from "./strayInput";
import logoUrl from "../assets/quorvale-logo.jpg";

// The control sits inside the label, so clicking the label focuses it. A control that has a hint
// should carry its own aria-label, or the hint becomes part of its accessible name.
export function Field({ label, children, hint }: { label: ReactNode; children: ReactNode; hint?: ReactNode }) {
  return (
    <label className="field">
      <span>{label}</span>
      {children}
      {hint !== undefined && hint !== null && hint !== "" && <small className="hint">{hint}</small>}
    </label>
  );
}

// A native modal dialog that stays open exactly as long as its owner renders it, and out of sight
// while its owner hides it (under another dialog) with all it holds. Escape and the "×" only ask the
// owner (onClose); the owner decides whether the dialog goes, for instance not while busy. When it
// goes, the focus goes back to the control it was opened from; when its action closed it, a repeat
// of the press that closed it is dropped until the close could be seen (strayInput).
export function Modal({
  title,
  children,
  onClose,
  wide = false,
  hidden = false,
}: {
  title: ReactNode;
  children: ReactNode;
  onClose: () => void;
  wide?: boolean;
  hidden?: boolean;
}) {
  const dialog = useRef<HTMLDialogElement>(null);
  const titleId = useId();
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  const shown = useRef(!hidden);
  shown.current = !hidden;
  const keeper = useContext(FocusKeeperContext);
  const underneath = useContext(DialogReturnContext);
  // Read as the dialog is first drawn, before the change that draws it runs any effect: a dialog it
  // replaces or hides closes in that change and moves the focus. Opened while an action ran (a held
  // save's warnings), it came from where that action started.
  const [opener] = useState(() => focusedControl() ?? keeper.actionOrigin());
  const returnTo = useCallback(() => (opener?.isConnected ? opener : underneath()), [opener, underneath]);
  // An error the page showed before the dialog opened is about something else: the banner keeps it.
  const pageError = useContext(PageErrorContext);
  const [openedOver] = useState(pageError);
  const errorText = pageError === openedOver ? "" : pageError.text;

  useLayoutEffect(() => {
    watchPresses();
    const element = dialog.current!;
    const cancel = (event: Event) => {
      event.preventDefault();
      onCloseRef.current();
    };
    // A web view may close a modal dialog on a repeated Escape without letting the cancel event be
    // stopped; the owner still shows it, so it opens again and the owner is asked as for Escape.
    const closed = () => {
      if (!shown.current || !element.isConnected || element.open) return;
      element.showModal();
      onCloseRef.current();
    };
    element.addEventListener("cancel", cancel);
    element.addEventListener("close", closed);
    return () => {
      element.removeEventListener("cancel", cancel);
      element.removeEventListener("close", closed);
      if (element.open) element.close();
      // Asked as the dialog goes: the end of its action may be drawn in the same change.
      if (keeper.acting()) dropRepeatsOfClosingPress();
    };
  }, []);

  useLayoutEffect(() => {
    const element = dialog.current!;
    if (hidden && element.open) element.close();
    if (!hidden && !element.open) element.showModal();
  }, [hidden]);

  // After every layout effect of the change, so that a dialog shown again under this one is open by
  // then; during an action, once the action has ended and its controls are enabled again.
  useEffect(
    () => () => {
      const target = returnTo();
      if (target && !keeper.afterAction(target)) giveFocusNear(target);
    },
    [],
  );

  return (
    <dialog ref={dialog} className={wide ? "modal modal-wide" : "modal"} aria-labelledby={titleId}>
      <header className="modal-header">
        <h2 id={titleId}>{title}</h2>
        <button type="button" className="icon" aria-label="Close dialog" onClick={() => onClose()}>
          ×
        </button>
      </header>
      <div className="modal-body">
        <DialogReturnContext.Provider value={returnTo}>{children}</DialogReturnContext.Provider>
      </div>
      <DialogError text={errorText} />
    </dialog>
  );
}

// The page's error banner lies under an open dialog and its backdrop, out of sight, and out of reach
// of screen readers too, as everything outside a modal dialog is inert: the error is shown here as
// well, and only this copy is announced. As the banner's, its region stays in the dialog while it is
// empty. It lies under the dialog's scrolling content, at its foot, and takes room only while it
// shows: the dialog grows downwards for it, or, as tall as the window allows, its content gives up
// that room. So it is always in view, and never over the dialog's buttons.
function DialogError({ text }: { text: string }) {
  return (
    <p className="dialog-error" role="alert">
      {text}
    </p>
  );
}

// A form whose submit stays in the page. While an action runs its controls are disabled, so nothing
// in it changes under the action or is sent twice.
export function Form({
  busy,
  onSubmit,
  className,
  children,
}: {
  busy: boolean;
  onSubmit: () => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <form
      className={className}
      onSubmit={(event) => {
        event.preventDefault();
        onSubmit();
      }}
    >
      <fieldset className="busy-fieldset" disabled={busy}>
        {children}
      </fieldset>
    </form>
  );
}

// A form's closing row: leave it, or send it. The send button may take a press while it is off
// (`onPressedWhileOff`, see handOnPress); `keeping` says whether such a press waits for the form's
// check, and draws one as held until it is carried out.
export function FormActions({
  submitLabel,
  onCancel,
  submitDisabled = false,
  onPressedWhileOff,
  keeping,
}: {
  submitLabel: string;
  onCancel: () => void;
  submitDisabled?: boolean;
  onPressedWhileOff?: () => void;
  keeping?: Keeping;
}) {
  const submit = useHandOnPress({ off: submitDisabled, onPressedWhileOff, keeping, className: "primary" });
  return (
    <ActionRow>
      <button type="button" onClick={onCancel}>
        Cancel
      </button>
      <button type="submit" {...submit.buttonProps}>
        {submitLabel}
      </button>
    </ActionRow>
  );
}

// A dialog that is one form. Escape and the "×" do nothing while an action runs: the dialog closes
// once the action has decided whether it goes. `after` is what follows the form's action row.
export function FormDialog({
  title,
  busy,
  onClose,
  onSubmit,
  submitLabel,
  submitDisabled,
  onPressedWhileOff,
  keeping,
  className,
  after,
  children,
}: {
  title: ReactNode;
  busy: boolean;
  onClose: () => void;
  onSubmit: () => void;
  submitLabel: string;
  submitDisabled?: boolean;
  onPressedWhileOff?: () => void;
  keeping?: Keeping;
  className?: string;
  after?: ReactNode;
  children: ReactNode;
}) {
  return (
    <Modal
      title={title}
      onClose={() => {
        if (!busy) onClose();
      }}
    >
      <Form busy={busy} onSubmit={onSubmit} className={className}>
        {children}
        <FormActions
          submitLabel={submitLabel}
          onCancel={onClose}
          submitDisabled={submitDisabled}
          onPressedWhileOff={onPressedWhileOff}
          keeping={keeping}
        />
        {after}
      </Form>
    </Modal>
  );
}

// A labelled line of text; the value goes to onChange as typed.
export function TextField({
  label,
  value,
  onChange,
  maxLength,
  type = "text",
  required = false,
  placeholder,
}: {
  label: ReactNode;
  value: string;
  onChange: (value: string) => void;
  maxLength: number;
  type?: "text" | "email" | "tel";
  required?: boolean;
  placeholder?: string;
}) {
  return (
    <Field label={label}>
      <input
        type={type}
        required={required}
        maxLength={maxLength}
        placeholder={placeholder}
        value={value}
        onChange={(event) => onChange(event.target.value)}
      />
    </Field>
  );
}

// How long typing must pause before a search is handed on.
export const SEARCH_PAUSE_MS = 250;

// A search over a list. Each key shows in the field at once; the search itself is handed on, as a
// transition, once typing pauses, or when the field is left or goes. Filtered for every key, a long
// list drawn again after each one made the next key wait for it on a busy machine. The field keeps
// its own text from `startText` on.
export function SearchField({
  label,
  startText,
  onSearch,
}: {
  label: string;
  startText: string;
  onSearch: (search: string) => void;
}) {
  const [text, setText] = useState(startText);
  const unsent = useRef<string | null>(null);
  const pause = useRef<number | undefined>(undefined);
  const latestOnSearch = useRef(onSearch);
  useLayoutEffect(() => {
    latestOnSearch.current = onSearch;
  });
  const handOn = useCallback(() => {
    window.clearTimeout(pause.current);
    const search = unsent.current;
    unsent.current = null;
    if (search !== null) startTransition(() => latestOnSearch.current(search));
  }, []);
  useEffect(() => handOn, [handOn]);
  return (
    <input
      type="search"
      aria-label={label}
      placeholder={`${label}…`}
      value={text}
      onChange={(event) => {
        setText(event.target.value);
        unsent.current = event.target.value;
        window.clearTimeout(pause.current);
        pause.current = window.setTimeout(handOn, SEARCH_PAUSE_MS);
      }}
      onBlur={handOn}
    />
  );
}

export function EmptyNote({ children }: { children: ReactNode }) {
  return <div className="empty">{children}</div>;
}

// The line that tells where a file went, shown whole (a long path breaks anywhere). It stays in the
// page while it is empty, so that a screen reader that knows the region announces its next text.
export function StatusLine({ text }: { text: string }) {
  return (
    <p className="file-status" role="status">
      {text}
    </p>
  );
}

// A button that adds a row just above itself. Pressed from the keyboard, it keeps the focus while each
// row pushes it down: after each press it is brought back into view, and the new row above it with it.
export function AddRowButton({
  onAdd,
  disabled = false,
  className,
  children,
}: {
  onAdd: () => void;
  disabled?: boolean;
  className?: string;
  children: ReactNode;
}) {
  const button = useRef<HTMLButtonElement>(null);
  return (
    <button
      ref={button}
      type="button"
      className={className}
      disabled={disabled}
      onClick={() => showAfter(onAdd, () => button.current)}
    >
      {children}
    </button>
  );
}

export function ActionRow({ children }: { children: ReactNode }) {
  return <div className="actions">{children}</div>;
}

export function AppLogo({ small = false }: { small?: boolean }) {
  return (
    <span className={small ? "quorvale-logo small" : "quorvale-logo"}>
      <img src={logoUrl} alt="Quorvale logo" />
    </span>
  );
}

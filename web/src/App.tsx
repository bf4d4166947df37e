import { useEffect, useState } from "react";
import { callNative, errorText, inDesktopShell } from "./native";
import logoUrl from "./assets/quorvale-logo.jpg";

type Answer =
  | { state: "pending" }
  | { state: "unavailable"; text: string }
  | { state: "answered"; ok: boolean; text: string };

export function todayText(now = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

function describe(result: unknown): string {
  if (result !== null && typeof result === "object" && "version" in result) {
    return `Workspace loaded (version ${String((result as { version: unknown }).version)}).`;
  }
  return "Workspace answered.";
}

export function App() {
  const [answer, setAnswer] = useState<Answer>({ state: "pending" });

  useEffect(() => {
    let live = true;
    const inShell = inDesktopShell();
    callNative("load", { week: todayText() }).then(
      (result) => live && setAnswer({ state: "answered", ok: true, text: describe(result) }),
      (failure) => {
        if (!live) return;
        const text = errorText(failure);
        setAnswer(inShell ? { state: "answered", ok: false, text } : { state: "unavailable", text });
      },
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="shell-page">
      <header className="brand">
        <img className="logo" src={logoUrl} alt="" width={56} height={56} />
        <div>
          <h1>Quorvale Schedule</h1>
          <p className="muted">Local shift planning</p>
        </div>
      </header>
      <section className="status" data-dispatch-state={answer.state} role="status">
        {answer.state === "pending" && <p>Connecting to the local workspace…</p>}
        {answer.state === "unavailable" && <p>{answer.text}</p>}
        {answer.state === "answered" && (
          <>
            <p className="status-title">Native side answered</p>
            <p className={answer.ok ? "ok" : "error"}>{answer.text}</p>
          </>
        )}
      </section>
    </main>
  );
}

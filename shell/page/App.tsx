import { useEffect, useState } from "react";
import { errorText, invokeHost } from "../kit/bridge";
import { FatalScreen, LoadingScreen } from "./StartupScreens";

type StartAnswer = { activeYear: unknown };

export function App() {
  const [ready, setReady] = useState(false);
  const [fatalError, setFatalError] = useState("");

  useEffect(() => {
    let cancelled = false;
    invokeHost<StartAnswer>("app.start")
      .then(() => !cancelled && setReady(true))
      .catch((error: unknown) => !cancelled && setFatalError(errorText(error, String(error))));
    return () => {
      cancelled = true;
    };
  }, []);

  if (fatalError) return <FatalScreen error={fatalError} />;
  if (!ready) return <LoadingScreen />;
  return <div className="app-ready" data-ready="true" />;
}

import { GraduationCap } from "lucide-react";

export function FatalScreen({ error }: { error: string }) {
  return (
    <div className="fatal-screen">
      <GraduationCap size={42} />
      <h1>Tavelune</h1>
      <p>La base SQLite native n’a pas pu démarrer.</p>
      <pre>{error}</pre>
      <small>
        L’interface doit être lancée par l’hôte de bureau : <b>./scripts/run</b>
      </small>
    </div>
  );
}

export function LoadingScreen() {
  return (
    <div className="app-loading">
      <GraduationCap size={38} />
      <span>Préparation de l’espace scolaire…</span>
    </div>
  );
}

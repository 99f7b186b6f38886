import { GraduationCap, ShieldCheck, Sparkles } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { Button, ChoiceOptions, Field, SelectInput, TextField, TextInput, errorText, textBinder } from "../kit";
import {
  accountTypes,
  directorExists,
  findRecoveryAccount,
  loginUser,
  registerUser,
  resetPasswordBySecret,
  secretQuestions,
} from "./accounts";
import type { SessionUser } from "./screenProps";

type Mode = "login" | "register" | "recovery";

const emptyLogin = { username: "", password: "" };
const emptyAccount = {
  username: "",
  password: "",
  confirmation: "",
  role: "directeur",
  secretQuestion: secretQuestions[0] as string,
  secretAnswer: "",
  directorUsername: "",
  directorPassword: "",
};
const emptyRecovery = { username: "", question: "", answer: "", password: "", confirmation: "" };

const mismatch = "Les deux mots de passe ne correspondent pas.";

// The first time the sign-in screen is on screen, for the cold-start benchmark: the frame that
// follows its commit (asked from the commit itself, as an effect may run only after that frame).
const shownMark = "tavelune:sign-in-shown";

// When the page came with the sign-in screen drawn into it, the screen was on screen from the page's
// first contentful frame, before this commit took it over.
function firstContentfulPaint(): number | undefined {
  return performance.getEntriesByType?.("paint").find((entry) => entry.name === "first-contentful-paint")?.startTime;
}

function typedValue(form: HTMLFormElement, name: string): string {
  const field = form.elements.namedItem(name);
  return field instanceof HTMLInputElement ? field.value : "";
}

type LoginScreenProps = {
  onLogin: (user: SessionUser) => void;
  // The screen was drawn into the page before its code ran (App's `predrawn`).
  predrawn?: boolean;
  // The page's start while it is still under way: the accounts are asked only once it has opened
  // the database and cleared the session, or a sign-in could come first and be cleared by it.
  startUnderWay?: Promise<unknown>;
};

export function LoginScreen({ onLogin, predrawn = false, startUnderWay }: LoginScreenProps) {
  const loginForm = useRef<HTMLFormElement>(null);
  useLayoutEffect(() => {
    if ((performance.getEntriesByName?.(shownMark).length ?? 0) > 0) return;
    const painted = predrawn ? firstContentfulPaint() : undefined;
    if (painted !== undefined) {
      performance.mark?.(shownMark, { startTime: painted });
      return;
    }
    const mark = () => performance.mark?.(shownMark);
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(mark);
    else mark();
  }, [predrawn]);
  const [mode, setMode] = useState<Mode>("login");
  const [login, setLogin] = useState(emptyLogin);
  const [account, setAccount] = useState(emptyAccount);
  const [recovery, setRecovery] = useState(emptyRecovery);
  const [error, setError] = useState("");
  const [info, setInfo] = useState("");
  const [busy, setBusy] = useState(false);
  // Whether a new director account needs an existing director's approval.
  const [approvalNeeded, setApprovalNeeded] = useState(false);
  // Keys typed into the pre-drawn form before this commit are in its fields but not in the state,
  // which would put the fields back to empty at the next render: the state takes them first.
  useLayoutEffect(() => {
    const form = loginForm.current;
    if (!predrawn || !form) return;
    const typed = { username: typedValue(form, "username"), password: typedValue(form, "password") };
    if (typed.username || typed.password) setLogin(typed);
  }, [predrawn]);

  const afterStart = async () => {
    await startUnderWay;
  };

  const checkDirectors = () =>
    afterStart()
      .then(() => directorExists())
      .then((exists) => setApprovalNeeded(Boolean(exists)))
      .catch(() => setApprovalNeeded(false));

  useEffect(() => {
    if (mode === "register") void checkDirectors();
  }, [mode]);

  const switchTo = (next: Mode) => {
    setMode(next);
    setError("");
    setInfo("");
  };

  const submitLogin = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError("");
    try {
      await afterStart();
      const user = await loginUser(login.username, login.password);
      if (user) onLogin(user);
      else setError("Nom d’utilisateur ou mot de passe incorrect.");
    } catch (failure) {
      setError(errorText(failure, "Connexion impossible."));
    } finally {
      setBusy(false);
    }
  };

  const submitAccount = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError("");
    setInfo("");
    try {
      await afterStart();
      if (account.password !== account.confirmation) {
        setError(mismatch);
        return;
      }
      const withApproval = account.role === "directeur" && approvalNeeded;
      await registerUser({
        username: account.username,
        password: account.password,
        role: account.role,
        secretQuestion: account.secretQuestion,
        secretAnswer: account.secretAnswer,
        ...(withApproval ? { directorUsername: account.directorUsername, directorPassword: account.directorPassword } : {}),
      });
      setLogin({ username: account.username.trim(), password: "" });
      setAccount(emptyAccount);
      setMode("login");
      setInfo("Compte créé. Connectez-vous maintenant pour compléter obligatoirement votre profil.");
    } catch (failure) {
      setError(errorText(failure, "Création du compte impossible."));
      void checkDirectors();
    } finally {
      setBusy(false);
    }
  };

  const submitRecovery = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError("");
    setInfo("");
    try {
      await afterStart();
      if (!recovery.question) {
        const found = await findRecoveryAccount(recovery.username);
        setRecovery((r) => ({ ...r, username: found.username, question: found.secret_question }));
        return;
      }
      if (recovery.password !== recovery.confirmation) {
        setError(mismatch);
        return;
      }
      await resetPasswordBySecret(recovery.username, recovery.answer, recovery.password);
      setLogin({ username: recovery.username, password: "" });
      setRecovery(emptyRecovery);
      setMode("login");
      setInfo("Mot de passe réinitialisé. Vous pouvez vous connecter.");
    } catch (failure) {
      setError(errorText(failure, "Récupération impossible."));
    } finally {
      setBusy(false);
    }
  };

  const errorBox = error ? <div className="form-error">{error}</div> : null;
  const accountField = textBinder(account, (key, value) => setAccount({ ...account, [key]: value }));
  const recoveryField = textBinder(recovery, (key, value) => setRecovery({ ...recovery, [key]: value }));

  return (
    <div className="login-screen">
      <div className="login-visual">
        <div className="brand-mark">
          <GraduationCap aria-hidden="true" />
        </div>
        <div>
          <span className="eyebrow">GESTION SCOLAIRE HORS LIGNE</span>
          <h1>
            Une école bien organisée,
            <br />
            simplement.
          </h1>
          <p>Élèves, notes, paiements, activités et paie réunis dans une application rapide, privée et indépendante d’Internet.</p>
        </div>
        <div className="feature-row">
          <span>
            <ShieldCheck aria-hidden="true" /> Données locales
          </span>
          <span>
            <Sparkles aria-hidden="true" /> Interface simple
          </span>
        </div>
      </div>

      <div className="login-panel">
        {mode === "login" ? (
          <form ref={loginForm} onSubmit={submitLogin}>
            <FormHead eyebrow="BIENVENUE" title="Connexion" lead="Connectez-vous avec le compte hors ligne créé sur cet ordinateur." />
            {errorBox}
            {info ? <div className="notice info auth-message">{info}</div> : null}
            <Field label="Nom d’utilisateur" required>
              <TextInput
                name="username"
                autoComplete="username"
                autoFocus
                value={login.username}
                onChange={(e) => setLogin({ ...login, username: e.target.value })}
              />
            </Field>
            <Field label="Mot de passe" required>
              <TextInput
                name="password"
                type="password"
                autoComplete="current-password"
                placeholder="Votre mot de passe"
                value={login.password}
                onChange={(e) => setLogin({ ...login, password: e.target.value })}
              />
            </Field>
            <Button type="submit" disabled={busy}>
              {busy ? "Connexion…" : "Se connecter"}
            </Button>
            <div className="auth-links">
              <button type="button" onClick={() => switchTo("register")}>
                Créer un compte hors ligne
              </button>
              <button type="button" onClick={() => switchTo("recovery")}>
                Mot de passe oublié ?
              </button>
            </div>
          </form>
        ) : mode === "register" ? (
          <form className="auth-long-form" onSubmit={submitAccount}>
            <FormHead
              eyebrow="PREMIÈRE UTILISATION"
              title="Créer un compte"
              lead="Chaque utilisateur doit posséder son propre compte avant d’utiliser le logiciel."
            />
            {errorBox}
            <TextField label="Nom d’utilisateur" autoComplete="username" required autoFocus {...accountField("username")} />
            <Field label="Type de compte" required>
              <SelectInput name="role" value={account.role} onChange={(e) => setAccount({ ...account, role: e.target.value })}>
                <ChoiceOptions choices={accountTypes} choiceValue={(type) => type.role} choiceLabel={(type) => type.label} />
              </SelectInput>
            </Field>
            {account.role === "directeur" && approvalNeeded ? (
              <>
                <TextField label="Identifiant d’un directeur" autoComplete="off" required {...accountField("directorUsername")} />
                <TextField
                  label="Mot de passe de ce directeur"
                  type="password"
                  autoComplete="off"
                  required
                  {...accountField("directorPassword")}
                />
              </>
            ) : null}
            <NewPasswordFields
              label="Mot de passe"
              hint="8 caractères minimum"
              password={account.password}
              confirmation={account.confirmation}
              onPassword={(password) => setAccount({ ...account, password })}
              onConfirmation={(confirmation) => setAccount({ ...account, confirmation })}
            />
            <Field label="Question secrète" required>
              <SelectInput
                name="secretQuestion"
                value={account.secretQuestion}
                onChange={(e) => setAccount({ ...account, secretQuestion: e.target.value })}
              >
                <QuestionOptions />
              </SelectInput>
            </Field>
            <TextField
              label="Réponse secrète"
              required
              hint="Les espaces, majuscules, minuscules et accents ne bloqueront pas la récupération."
              autoComplete="off"
              {...accountField("secretAnswer")}
            />
            <Button type="submit" disabled={busy}>
              {busy ? "Création…" : "Créer le compte"}
            </Button>
            <div className="auth-links">
              <button type="button" onClick={() => switchTo("login")}>
                J’ai déjà un compte
              </button>
            </div>
          </form>
        ) : (
          <form className="auth-long-form" onSubmit={submitRecovery}>
            <FormHead eyebrow="RÉCUPÉRATION HORS LIGNE" title="Mot de passe oublié" lead="Répondez à la question secrète de votre compte." />
            {errorBox}
            <TextField
              label="Nom d’utilisateur"
              autoComplete="username"
              required
              autoFocus
              disabled={Boolean(recovery.question)}
              {...recoveryField("username")}
            />
            {recovery.question ? (
              <>
                <div className="secret-question">
                  <span>Question secrète</span>
                  <strong>{recovery.question}</strong>
                </div>
                <TextField label="Réponse secrète" autoComplete="off" required {...recoveryField("answer")} />
                <NewPasswordFields
                  label="Nouveau mot de passe"
                  password={recovery.password}
                  confirmation={recovery.confirmation}
                  onPassword={(password) => setRecovery({ ...recovery, password })}
                  onConfirmation={(confirmation) => setRecovery({ ...recovery, confirmation })}
                />
                <Button type="submit" disabled={busy}>
                  {busy ? "Vérification…" : "Réinitialiser le mot de passe"}
                </Button>
                <div className="auth-links">
                  <button type="button" onClick={() => switchTo("login")}>
                    Retour à la connexion
                  </button>
                  <button
                    type="button"
                    onClick={() => setRecovery({ ...emptyRecovery, username: recovery.username })}
                  >
                    Changer de compte
                  </button>
                </div>
              </>
            ) : (
              <>
                <Button type="submit" disabled={busy}>
                  {busy ? "Vérification…" : "Afficher ma question"}
                </Button>
                <div className="auth-links">
                  <button type="button" onClick={() => switchTo("login")}>
                    Retour à la connexion
                  </button>
                </div>
              </>
            )}
          </form>
        )}
      </div>
    </div>
  );
}

function FormHead({ eyebrow, title, lead }: { eyebrow: string; title: string; lead: ReactNode }) {
  return (
    <>
      <div className="mobile-logo">
        <GraduationCap aria-hidden="true" />
      </div>
      <span className="eyebrow">{eyebrow}</span>
      <h2>{title}</h2>
      <p>{lead}</p>
    </>
  );
}

export function QuestionOptions() {
  return <ChoiceOptions choices={secretQuestions} />;
}

type NewPasswordFieldsProps = {
  label: string;
  hint?: string;
  password: string;
  confirmation: string;
  onPassword: (value: string) => void;
  onConfirmation: (value: string) => void;
};

// A new password and its confirmation, side by side (account creation and recovery).
function NewPasswordFields({ label, hint, password, confirmation, onPassword, onConfirmation }: NewPasswordFieldsProps) {
  return (
    <div className="form-grid">
      <TextField
        label={label}
        required
        hint={hint}
        name="password"
        type="password"
        autoComplete="new-password"
        value={password}
        onValue={onPassword}
      />
      <TextField
        label="Confirmation"
        required
        name="confirmation"
        type="password"
        autoComplete="new-password"
        value={confirmation}
        onValue={onConfirmation}
      />
    </div>
  );
}

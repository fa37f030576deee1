import type { ReactNode } from 'react';
import { BRAND_NAME, BRAND_TAGLINE, BrandMark } from '@/kit';

/** The centred column shared by the sign-in and unlock screens. */
export function AuthFrame({
  heading,
  lead,
  children,
}: {
  heading: string;
  lead: ReactNode;
  children: ReactNode;
}) {
  return (
    <div className="auth-page">
      <div className="auth-column">
        <BrandMark width={44} height={44} />
        <h1 className="auth-heading">{heading}</h1>
        <p className="auth-lead">{lead}</p>
        {children}
        <p className="auth-footer">
          {BRAND_NAME} · {BRAND_TAGLINE}
        </p>
      </div>
    </div>
  );
}
